// Device screens: the add-device guides, the QR scanner's corners and scan line, the product
// pictures of the connecting screen and the device card, and the battery gauge.

#include "ArtKit.h"

#include <QLinearGradient>

namespace art {

namespace {

// A speech bubble over the whole box whose pointer (pointerH high) is at the top or bottom.
QPainterPath bubble(const QRectF& box, double pointerH, bool pointerUp, double radius) {
  const QRectF body = pointerUp ? box.adjusted(0, pointerH, 0, 0) : box.adjusted(0, 0, 0, -pointerH);
  QPainterPath path;
  path.addRoundedRect(body, radius, radius);
  QPainterPath tip;
  const double cx = box.center().x();
  if (pointerUp) {
    tip.moveTo(cx - pointerH, body.top() + 1);
    tip.lineTo(cx, box.top());
    tip.lineTo(cx + pointerH, body.top() + 1);
  } else {
    tip.moveTo(cx - pointerH, body.bottom() - 1);
    tip.lineTo(cx, box.bottom());
    tip.lineTo(cx + pointerH, body.bottom() - 1);
  }
  tip.closeSubpath();
  return path.united(tip);
}

QImage corner(bool right, bool bottom) {
  return draw(16, 16, [=](QPainter& p) {
    QPen pen(col::teal, 3, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin);
    p.setPen(pen);
    const double e = 1.5, far = 15;
    const double x = right ? 16 - e : e, y = bottom ? 16 - e : e;
    QPainterPath path;
    path.moveTo(x, bottom ? 16 - far : far);
    path.lineTo(x, y);
    path.lineTo(right ? 16 - far : far, y);
    p.drawPath(path);
  });
}

void halo(QPainter& p, QPointF c, double r) {
  glow(p, c, r, QColor(38, 208, 196, 70), 0.3);
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(withAlpha(col::teal, 0.55), 1.2));
  p.drawEllipse(c, r * 0.78, r * 0.78);
  p.setPen(QPen(withAlpha(col::white, 0.16), 1));
  p.drawEllipse(c, r * 0.92, r * 0.92);
  QPen dotted(withAlpha(col::tealGlow, 0.4), 1.4, Qt::DotLine, Qt::RoundCap);
  p.setPen(dotted);
  p.drawEllipse(c, r * 0.62, r * 0.62);
}

}  // namespace

void makeDevice(Registry& r) {
  // Add-device landing page guide: a 140 x 50 pt bubble pointing down at the swipe hint.
  r.png("connect_guide_1", draw(140, 50, [](QPainter& p) {
          const QPainterPath b = bubble(QRectF(1, 1, 138, 46), 9, false, 10);
          p.setPen(QPen(withAlpha(col::white, 0.6), 1));
          p.setBrush(withAlpha(col::tealDark, 0.95));
          p.drawPath(b);
          p.setPen(Qt::NoPen);
          p.setBrush(withAlpha(col::white, 0.10));
          p.drawRoundedRect(QRectF(3, 3, 134, 16), 8, 8);
        }));
  // QR scanner guide: a 280 x 100 pt bubble pointing up at the scanning window.
  r.png("scan_guide_2", draw(280, 100, [](QPainter& p) {
          const QPainterPath b = bubble(QRectF(1, 1, 278, 98), 13, true, 12);
          p.setPen(QPen(col::teal, 1.4));
          p.setBrush(withAlpha(col::navy, 0.92));
          p.drawPath(b);
          p.setPen(Qt::NoPen);
          p.setBrush(col::teal);
          p.drawEllipse(QPointF(14, 26), 2.2, 2.2);
          p.drawEllipse(QPointF(266, 26), 2.2, 2.2);
        }));
  r.png("zbar1", corner(false, false));
  r.png("zbar2", corner(true, false));
  r.png("zbar3", corner(false, true));
  r.png("zbar4", corner(true, true));
  const double side = kScreenW - 108;
  r.png("zbar_line", draw(side, 3, [side](QPainter& p) {
          QLinearGradient g(0, 0, side, 0);
          g.setColorAt(0, withAlpha(col::teal, 0));
          g.setColorAt(0.2, withAlpha(col::teal, 0.8));
          g.setColorAt(0.5, col::tealGlow);
          g.setColorAt(0.8, withAlpha(col::teal, 0.8));
          g.setColorAt(1, withAlpha(col::teal, 0));
          p.fillRect(QRectF(0, 0, side, 3), g);
          QLinearGradient core(0, 0, side, 0);
          core.setColorAt(0, withAlpha(col::white, 0));
          core.setColorAt(0.5, withAlpha(col::white, 0.9));
          core.setColorAt(1, withAlpha(col::white, 0));
          p.fillRect(QRectF(0, 1, side, 1), core);
        }));

  // Product pictures: shown 111 x 111 pt in the connecting animation once connected, and
  // 212 x 212 pt on the device card (the mirror's is its backdrop with the mirror laid over it).
  r.png("orbix_discover", draw(111, 111, [](QPainter& p) { drawOrbixProduct(p, QPointF(55.5, 58), 104, true); }));
  r.png("tesma_discover", draw(111, 111, [](QPainter& p) { drawTesmaProduct(p, QPointF(55.5, 58), 108, true); }));
  r.png("zerf_center_bg", draw(212, 212, [](QPainter& p) {
          halo(p, QPointF(106, 106), 104);
          drawOrbixProduct(p, QPointF(106, 112), 168, true);
        }));
  r.png("center_bg", draw(212, 212, [](QPainter& p) {
          halo(p, QPointF(106, 106), 104);
          p.setPen(Qt::NoPen);
          p.setBrush(withAlpha(col::navyDeep, 0.5));
          p.drawEllipse(QPointF(106, 182), 56, 9);
        }));
  r.png("Guide_center", draw(212, 212, [](QPainter& p) { drawTesmaProduct(p, QPointF(106, 108), 176, true); }));

  // Battery gauge: the outline (27 x 12 pt) and the level bar inside it (up to 20 x 8 pt).
  r.png("battery_bg", draw(27, 12, [](QPainter& p) {
          p.setPen(QPen(withAlpha(col::white, 0.9), 1));
          p.setBrush(Qt::NoBrush);
          p.drawRoundedRect(QRectF(0.5, 0.5, 23.5, 11), 2.2, 2.2);
          p.setPen(Qt::NoPen);
          p.setBrush(withAlpha(col::white, 0.9));
          p.drawRoundedRect(QRectF(24.6, 3.6, 2, 4.8), 1, 1);
        }));
  r.png("battery_remain", draw(20, 8, [](QPainter& p) {
          QLinearGradient g(0, 0, 0, 8);
          g.setColorAt(0, QColor(120, 246, 200));
          g.setColorAt(1, QColor(30, 196, 150));
          p.fillRect(QRectF(0, 0, 20, 8), g);
        }));
}

}  // namespace art
