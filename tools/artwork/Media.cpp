// Camera and album: focus cursor, shutter, camera swap, brightness button and slider, album
// thumbnail default, album bar buttons, grid cell marks and the share watermark.

#include "ArtKit.h"

#include <QLinearGradient>

#include <cmath>

namespace art {

namespace {

// The body and the top bump are united, so the white stroke does not cross the part where they
// overlap. The lens is filled with the lens colour, while the white pen still outlines it.
void camera(QPainter& p, const QColor& lens) {
  QPainterPath body;
  body.addRoundedRect(QRectF(2.5, 8, 21, 14.5), 3, 3);
  QPainterPath bump;
  bump.addRoundedRect(QRectF(8.5, 4.5, 8, 4.5), 1.2, 1.2);
  p.setPen(linePen(col::white, 1.8));
  p.setBrush(Qt::NoBrush);
  p.drawPath(body.united(bump));
  p.setBrush(lens);
  p.drawEllipse(QPointF(13, 15.2), 4.4, 4.4);
}

// Angles are in degrees, counterclockwise. They are turned into sixteenths for drawArc, with the
// int cast truncating any fraction. The y term of the tip is subtracted because angles grow
// counterclockwise while screen y grows downward.
void arcArrow(QPainter& p, QPointF c, double r, double startDeg, double spanDeg, const QPen& pen) {
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  p.drawArc(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r), int(startDeg * 16), int(spanDeg * 16));
  const double end = (startDeg + spanDeg) * M_PI / 180;
  const QPointF tip(c.x() + r * std::cos(end), c.y() - r * std::sin(end));
  // Arrowhead along the tangent at the arc's end.
  const double dir = spanDeg > 0 ? 1 : -1;
  // (-sin, -cos) is the direction of growing angle on this y-down circle. dir flips it for
  // negative (clockwise) spans, so the head points the way the arc runs. The two head lines reach
  // 2.6 back along the tangent and 2.2 to each side.
  const QPointF tangent(-std::sin(end) * dir, -std::cos(end) * dir);
  const QPointF normal(-tangent.y(), tangent.x());
  p.drawLine(tip, tip - tangent * 2.6 + normal * 2.2);
  p.drawLine(tip, tip - tangent * 2.6 - normal * 2.2);
}

// The first wordmark, translucent black and offset by (1, 1.2), acts as a shadow. The white one is
// painted over it afterwards.
QImage watermark(double w, double h) {
  return draw(w, h, [=](QPainter& p) {
    drawWordmark(p, "ORBIX", QRectF(1, 1.2, w, h), QColor(0, 0, 0, 90), 1);
    drawWordmark(p, "ORBIX", QRectF(0, 0, w, h), QColor(255, 255, 255, 235), 1);
  });
}

}  // namespace

void makeMedia(Registry& r) {
  r.png("camera_focus_red", draw(80, 80, [](QPainter& p) {
          const QColor red(255, 64, 96);
          // Square caps and miter joins keep the corner brackets sharp.
          QPen pen(red, 1.6, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin);
          p.setPen(pen);
          p.setBrush(Qt::NoBrush);
          const double a = 2, b = 78, l = 16;
          // Each tuple holds one corner and the inward direction of its two 16-long arms.
          for (auto [x, y, dx, dy] : {std::tuple{a, a, 1.0, 1.0}, {b, a, -1.0, 1.0}, {a, b, 1.0, -1.0}, {b, b, -1.0, -1.0}}) {
            p.drawLine(QPointF(x, y), QPointF(x + dx * l, y));
            p.drawLine(QPointF(x, y), QPointF(x, y + dy * l));
          }
          // A 6-long tick points inward from the middle of each side.
          p.drawLine(QPointF(40, a), QPointF(40, a + 6));
          p.drawLine(QPointF(40, b), QPointF(40, b - 6));
          p.drawLine(QPointF(a, 40), QPointF(a + 6, 40));
          p.drawLine(QPointF(b, 40), QPointF(b - 6, 40));
          p.setPen(QPen(withAlpha(red, 0.8), 1));
          p.drawEllipse(QPointF(40, 40), 2, 2);
        }));
  r.png("camera_take_btn", draw(37, 37, [](QPainter& p) {
          p.setPen(QPen(col::white, 2.4));
          p.setBrush(Qt::NoBrush);
          p.drawEllipse(QPointF(18.5, 18.5), 17, 17);
          QLinearGradient g(0, 6, 0, 31);
          g.setColorAt(0, col::white);
          g.setColorAt(1, QColor(236, 238, 242));
          p.setPen(Qt::NoPen);
          p.setBrush(g);
          p.drawEllipse(QPointF(18.5, 18.5), 13, 13);
        }));
  r.png("camera_toggle", draw(26, 26, [](QPainter& p) {
          QPainterPath body;
          body.addRoundedRect(QRectF(2.5, 7, 21, 15.5), 3, 3);
          QPainterPath bump;
          bump.addRoundedRect(QRectF(8.5, 3.5, 9, 4.5), 1.2, 1.2);
          p.setPen(linePen(col::white, 1.8));
          p.setBrush(Qt::NoBrush);
          p.drawPath(body.united(bump));
          // Two arcs of radius 4.6 each run 150 degrees clockwise, one from 200 and one from 20.
          // Their starts are 180 degrees apart, so the two arrows chase each other around the
          // lens.
          arcArrow(p, QPointF(13, 14.8), 4.6, 200, -150, linePen(col::white, 1.5));
          arcArrow(p, QPointF(13, 14.8), 4.6, 20, -150, linePen(col::white, 1.5));
        }));
  r.png("camera_light_btn", draw(37, 37, [](QPainter& p) {
          const QPointF c(18.5, 18.5);
          p.setPen(linePen(col::white, 2));
          p.setBrush(Qt::NoBrush);
          p.drawEllipse(c, 5.5, 5.5);
          // Eight rays at 45-degree steps run from radius 9 to radius 12.5.
          for (int i = 0; i < 8; ++i) {
            const double a = i * M_PI / 4;
            p.drawLine(c + QPointF(9 * std::cos(a), 9 * std::sin(a)), c + QPointF(12.5 * std::cos(a), 12.5 * std::sin(a)));
          }
          p.setPen(Qt::NoPen);
          p.setBrush(withAlpha(col::white, 0.85));
          // The pie starts at 90 degrees and sweeps 180 counterclockwise, filling the left half of
          // the ring.
          p.drawPie(QRectF(c.x() - 5.5, c.y() - 5.5, 11, 11), 90 * 16, 180 * 16);
        }));
  r.png("camera_slide_track", draw(100, 4, [](QPainter& p) {
          QLinearGradient g(0, 0, 100, 0);
          g.setColorAt(0, QColor(255, 214, 232));
          g.setColorAt(1, col::white);
          p.setPen(Qt::NoPen);
          p.setBrush(g);
          p.drawRoundedRect(QRectF(0, 0, 100, 4), 2, 2);
        }));
  r.png("camera_slide_thumb", draw(22, 22, [](QPainter& p) {
          // The shadow glow sits one unit below the thumb's centre.
          glow(p, QPointF(11, 12), 11, QColor(0, 0, 0, 70), 0.6);
          p.setPen(Qt::NoPen);
          p.setBrush(col::white);
          p.drawEllipse(QPointF(11, 11), 8.5, 8.5);
          p.setBrush(QColor(244, 84, 150));
          p.drawEllipse(QPointF(11, 11), 3, 3);
        }));
  r.png("camera_album", draw(37, 37, [](QPainter& p) {
          const QRectF frame(6.5, 8.5, 24, 20);
          p.setPen(linePen(withAlpha(col::white, 0.85), 1.6));
          p.setBrush(withAlpha(col::white, 0.1));
          p.drawRoundedRect(frame, 3, 3);
          QPainterPath hills;
          hills.moveTo(8.5, 26.5);
          hills.lineTo(15, 18.5);
          hills.lineTo(19.5, 23);
          hills.lineTo(23, 20);
          hills.lineTo(28.5, 26.5);
          p.setBrush(Qt::NoBrush);
          p.drawPath(hills);
          p.setPen(Qt::NoPen);
          p.setBrush(withAlpha(col::white, 0.85));
          p.drawEllipse(QPointF(24.5, 14), 2.2, 2.2);
        }));
  r.png("album_camera", draw(26, 26, [](QPainter& p) { camera(p, withAlpha(col::teal, 0.85)); }));
  // The back square is dim. The front square's dark fill hides the back outline wherever the two
  // overlap, and a teal check sits on the front square.
  r.png("album_edit", draw(26, 26, [](QPainter& p) {
          p.setPen(linePen(withAlpha(col::white, 0.55), 1.6));
          p.setBrush(Qt::NoBrush);
          p.drawRoundedRect(QRectF(7.5, 3, 15.5, 15.5), 3, 3);
          p.setPen(linePen(col::white, 1.8));
          p.setBrush(QColor(11, 26, 46, 200));
          p.drawRoundedRect(QRectF(3, 7.5, 15.5, 15.5), 3, 3);
          p.setPen(linePen(col::teal, 2));
          p.drawLine(QPointF(6.8, 15.3), QPointF(9.8, 18.3));
          p.drawLine(QPointF(9.8, 18.3), QPointF(15, 12));
        }));
  r.png("album_video_play", draw(14, 14, [](QPainter& p) {
          p.setPen(QPen(withAlpha(col::white, 0.9), 0.8));
          p.setBrush(QColor(0, 0, 0, 120));
          p.drawEllipse(QPointF(7, 7), 6.4, 6.4);
          QPainterPath tri;
          tri.moveTo(5.4, 4.2);
          tri.lineTo(10.2, 7);
          tri.lineTo(5.4, 9.8);
          tri.closeSubpath();
          p.setPen(Qt::NoPen);
          p.setBrush(col::white);
          p.drawPath(tri);
        }));
  // The default and selected marks use the same circle and the same pen, so switching between them
  // does not shift the outline.
  r.png("photo_check_default", draw(24, 24, [](QPainter& p) {
          p.setPen(QPen(col::white, 1.5));
          p.setBrush(QColor(0, 0, 0, 70));
          p.drawEllipse(QPointF(12, 12), 9.5, 9.5);
        }));
  r.png("photo_check_selected", draw(24, 24, [](QPainter& p) {
          p.setPen(QPen(col::white, 1.5));
          p.setBrush(col::teal);
          p.drawEllipse(QPointF(12, 12), 9.5, 9.5);
          p.setPen(linePen(col::white, 2));
          p.drawLine(QPointF(7.6, 12.2), QPointF(10.7, 15.3));
          p.drawLine(QPointF(10.7, 15.3), QPointF(16.4, 9));
        }));

  // Watermark drawn on shared photos at its pixel size (the small one at twice its size).
  r.png("share_orbix", watermark(180, 45));
  // With a box height of 22.5, drawWordmark's stroke width is 22.5 * 0.09 = 2.025, so the floor of
  // 1 does not apply.
  r.png("share_orbix_5s", watermark(90, 22.5));
}

}  // namespace art
