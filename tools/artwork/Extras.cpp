// Pictures for the views that the screens' own layouts hold (the sign-in chooser's decorations,
// the add-device page's centre and swipe hint, the form fields' icons). Their names are ours.

#include "ArtKit.h"

#include <cmath>

namespace art {

namespace {

// Every form-field icon shares the same 22 x 22 canvas.
QImage fieldIcon(const std::function<void(QPainter&)>& f) { return draw(22, 22, f); }

}  // namespace

void makeExtras(Registry& r) {
  // Sign-in chooser: the logo in the middle (120 pt) and the light ring around it (200 pt).
  r.png("login_center_icon", draw(120, 120, [](QPainter& p) {
          const QPointF c(60, 60);
          glow(p, c, 60, QColor(38, 208, 196, 80), 0.4);
          p.setPen(linePen(col::white, 6));
          p.setBrush(Qt::NoBrush);
          p.drawEllipse(c, 34, 34);
          p.setPen(Qt::NoPen);
          p.setBrush(col::teal);
          p.drawEllipse(c, 12, 12);
          p.setBrush(withAlpha(col::white, 0.9));
          // A small highlight set up and left of the centre at 60,60.
          p.drawEllipse(QPointF(56.5, 56.5), 3.2, 3.2);
        }));
  r.png("login_round", draw(200, 200, [](QPainter& p) {
          const QPointF c(100, 100);
          p.setBrush(Qt::NoBrush);
          // Three rings of radius 70, 84 and 98 whose opacity falls 0.5, 0.36, 0.22; only the
          // innermost is teal.
          for (int i = 0; i < 3; ++i) {
            p.setPen(QPen(withAlpha(i == 0 ? col::teal : col::white, 0.5 - i * 0.14), 1.2));
            p.drawEllipse(c, 70 + i * 14, 70 + i * 14);
          }
          p.setPen(Qt::NoPen);
          // Fixed seed 3 for the dots' opacities.
          Rng rng(3);
          for (int i = 0; i < 36; ++i) {
            // 36 dots every 10 degrees at radius 84, so they sit on the middle ring.
            const double a = i * 2 * M_PI / 36;
            p.setBrush(withAlpha(col::tealGlow, rng.range(0.2, 0.8)));
            p.drawEllipse(c + QPointF(84 * std::cos(a), 84 * std::sin(a)), 1.3, 1.3);
          }
        }));
  // Add-device page: the two products with a phone between them (180 pt) on a halo (220 pt),
  // and the swipe-up hint's arrow (24 x 30 pt).
  r.png("connect_center", draw(180, 180, [](QPainter& p) {
          // The two products stand left and right of the phone, which is centred on x = 90.
          drawOrbixProduct(p, QPointF(50, 96), 78, true);
          drawTesmaProduct(p, QPointF(132, 94), 86, true);
          p.setPen(QPen(withAlpha(col::white, 0.9), 1.6));
          p.setBrush(QColor(14, 34, 60));
          p.drawRoundedRect(QRectF(76, 22, 28, 48), 5, 5);
          // The Bluetooth mark sits at the phone body's centre (76 + 14, 22 + 24).
          drawBluetoothRune(p, QPointF(90, 46), 16, linePen(col::teal, 1.6));
        }));
  r.png("connect_center_bg", draw(220, 220, [](QPainter& p) {
          const QPointF c(110, 110);
          glow(p, c, 110, QColor(38, 208, 196, 60), 0.35);
          p.setBrush(Qt::NoBrush);
          p.setPen(QPen(withAlpha(col::teal, 0.5), 1.2));
          // Both rings, at 96 and 106, stay inside the 110 radius of the glow and the canvas.
          p.drawEllipse(c, 96, 96);
          QPen dotted(withAlpha(col::white, 0.3), 1.4, Qt::DotLine, Qt::RoundCap);
          p.setPen(dotted);
          p.drawEllipse(c, 106, 106);
        }));
  r.png("connect_up_arrow", draw(24, 30, [](QPainter& p) {
          // Three chevrons with apexes at y 20, 12 and 4; opacity rises 0.35, 0.65, 0.95, so the
          // top one is brightest.
          for (int i = 0; i < 3; ++i) {
            p.setPen(linePen(withAlpha(col::white, 0.35 + 0.3 * i), 2));
            const double y = 22 - i * 8;
            p.drawLine(QPointF(5, y + 5), QPointF(12, y - 2));
            p.drawLine(QPointF(12, y - 2), QPointF(19, y + 5));
          }
        }));
  // Form field icons (22 x 22 pt): phone number, password, SMS code, WiFi name.
  const QPen pen = linePen(withAlpha(col::white, 0.8), 1.6);
  r.png("textField_phone", fieldIcon([pen](QPainter& p) {
          p.setPen(pen);
          p.setBrush(Qt::NoBrush);
          p.drawRoundedRect(QRectF(6, 2.5, 10, 17), 2.2, 2.2);
          // Short bar near the bottom of the phone body.
          p.drawLine(QPointF(9.5, 16.5), QPointF(12.5, 16.5));
        }));
  r.png("textField_lock", fieldIcon([pen](QPainter& p) {
          p.setPen(pen);
          p.setBrush(Qt::NoBrush);
          p.drawRoundedRect(QRectF(4.5, 9.5, 13, 10), 2, 2);
          // Qt arc angles are in sixteenths of a degree; 0 to 180 degrees is the upper half of the
          // ellipse, the shackle.
          p.drawArc(QRectF(7, 3, 8, 11), 0, 180 * 16);
          // Short verticals join the arc's ends at its mid-height, y 8.5, to the body's top edge
          // at 9.5.
          p.drawLine(QPointF(7, 8.5), QPointF(7, 9.5));
          p.drawLine(QPointF(15, 8.5), QPointF(15, 9.5));
          // Keyhole stroke in the middle of the body.
          p.drawLine(QPointF(11, 13.5), QPointF(11, 16));
        }));
  r.png("textField_code", fieldIcon([pen](QPainter& p) {
          p.setPen(pen);
          p.setBrush(Qt::NoBrush);
          QPainterPath shield;
          // Shield outline: a point at the top, shoulders at 4 and 18, curves meeting at the
          // bottom point.
          shield.moveTo(11, 2.5);
          shield.lineTo(18, 5.5);
          shield.quadTo(18, 15, 11, 19.5);
          shield.quadTo(4, 15, 4, 5.5);
          shield.closeSubpath();
          p.drawPath(shield);
          p.setPen(linePen(col::teal, 1.6));
          // A teal tick drawn over the shield, using its own pen.
          p.drawLine(QPointF(8, 11), QPointF(10.3, 13.3));
          p.drawLine(QPointF(10.3, 13.3), QPointF(14.4, 8.6));
        }));
  r.png("textField_wifi", fieldIcon([pen](QPainter& p) {
          p.setBrush(Qt::NoBrush);
          const QPointF base(11, 17);
          for (int i = 1; i <= 3; ++i) {
            // Radii 4.5, 9 and 13.5 about the base point, each spanning 45 to 135 degrees, which
            // is a quarter circle centred straight up.
            const double rr = 4.5 * i;
            p.setPen(pen);
            p.drawArc(QRectF(base.x() - rr, base.y() - rr, 2 * rr, 2 * rr), 45 * 16, 90 * 16);
          }
          p.setPen(Qt::NoPen);
          // The dot takes the arcs' colour as a fill.
          p.setBrush(pen.color());
          p.drawEllipse(base, 1.5, 1.5);
        }));
}

}  // namespace art
