// The three looping GIFs: the Bluetooth connecting animation (a slot on the left where the
// product picture appears once connected, at 0.186 / 0.484 of the view), the WiFi set-up
// animation, and the scene-download spinner (centred on the download button's place).
// Every frame is a function of the loop phase, so the loops are seamless.

#include "ArtKit.h"

#include <QConicalGradient>

#include <cmath>

namespace art {

namespace {

constexpr int kFrames = 16;
constexpr int kDelayCs = 8;

template <typename F>
QList<QImage> frames(double w, double h, F&& f) {
  QList<QImage> out;
  for (int i = 0; i < kFrames; ++i) out.append(draw(w, h, [&](QPainter& p) { f(p, double(i) / kFrames); }));
  return out;
}

double wave(double t) { return 0.5 - 0.5 * std::cos(t * 2 * M_PI); }

void ripple(QPainter& p, QPointF c, double r0, double r1, double phase) {
  for (int k = 0; k < 3; ++k) {
    const double t = std::fmod(phase + k / 3.0, 1.0);
    const double r = r0 + (r1 - r0) * t;
    p.setPen(QPen(withAlpha(col::teal, 0.75 * (1 - t)), 1.6));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(c, r, r);
  }
}

void phone(QPainter& p, const QRectF& r) {
  p.setPen(QPen(withAlpha(col::white, 0.9), 2));
  p.setBrush(QColor(14, 34, 60));
  p.drawRoundedRect(r, 9, 9);
  p.setPen(Qt::NoPen);
  p.setBrush(withAlpha(col::white, 0.6));
  p.drawRoundedRect(QRectF(r.center().x() - 8, r.top() + 5, 16, 3), 1.5, 1.5);
}

}  // namespace

void makeAnimations(Registry& r) {
  const QColor matte = col::navy;

  // Connecting (shown 375 x 0.865 x 667 pt): phone on the right reaching out to the slot on
  // the left, where the product picture (111 x 111 pt) appears when the device answers.
  const double bw = kScreenW, bh = std::round(kScreenH * 0.865);
  const QPointF slot(0.186 * bw + 55.5, 0.484 * bh + 55.5);
  r.gif("bluetooth_connecting", frames(bw, bh, [&](QPainter& p, double t) {
          // Badge at the top.
          const QPointF badge(bw / 2, 96);
          glow(p, badge, 54 + 8 * wave(t), QColor(38, 208, 196, 70));
          p.setPen(QPen(col::teal, 2));
          p.setBrush(withAlpha(col::navyMid, 0.9));
          p.drawEllipse(badge, 30, 30);
          drawBluetoothRune(p, badge, 30, linePen(col::white, 2.6));
          // The slot: ripples, a turning dashed ring and a calm inner disc.
          ripple(p, slot, 64, 118, t);
          p.setPen(Qt::NoPen);
          p.setBrush(withAlpha(col::navyMid, 0.85));
          p.drawEllipse(slot, 60, 60);
          QPen dash(withAlpha(col::tealGlow, 0.9), 2, Qt::DashLine, Qt::RoundCap);
          dash.setDashPattern({3, 4});
          p.save();
          p.translate(slot);
          p.rotate(t * 360 / 4.0);  // a quarter turn per loop: the dash pattern repeats
          p.setPen(dash);
          p.setBrush(Qt::NoBrush);
          p.drawEllipse(QPointF(0, 0), 63, 63);
          p.restore();
          // The phone on the right, its screen showing the rune.
          const QRectF ph(bw - 118, slot.y() - 56, 64, 112);
          phone(p, ph);
          drawBluetoothRune(p, ph.center(), 26, linePen(withAlpha(col::teal, 0.6 + 0.4 * wave(t)), 2.4));
          // Dots travelling from the phone to the slot.
          const double x0 = ph.left() - 8, x1 = slot.x() + 70;
          for (int k = 0; k < 5; ++k) {
            const double u = std::fmod(t + k / 5.0, 1.0);
            const double x = x0 + (x1 - x0) * u;
            const double a = std::sin(u * M_PI);
            p.setPen(Qt::NoPen);
            p.setBrush(withAlpha(col::tealGlow, a));
            p.drawEllipse(QPointF(x, slot.y() - 10 * std::sin(u * M_PI)), 3.2, 3.2);
          }
        }),
        kDelayCs, matte);

  // WiFi set-up (shown 375 x 0.88 x 667 pt): the router's waves reach the mirror.
  const double ww = kScreenW, wh = std::round(kScreenH * 0.88);
  r.gif("wifi_connect", frames(ww, wh, [&](QPainter& p, double t) {
          const QPointF base(ww / 2, 210);
          glow(p, QPointF(base.x(), base.y() - 40), 120, QColor(38, 208, 196, 40));
          for (int i = 1; i <= 4; ++i) {
            const double lit = std::fmod(t * 4, 4.0);  // one arc lights after the other
            const double on = std::clamp(1.0 - std::abs(lit - (i - 1)) / 1.5, 0.0, 1.0);
            const double rr = 26.0 * i;
            p.setPen(linePen(mix(withAlpha(col::white, 0.25), col::teal, on), 6));
            p.setBrush(Qt::NoBrush);
            p.drawArc(QRectF(base.x() - rr, base.y() - rr, 2 * rr, 2 * rr), 45 * 16, 90 * 16);
          }
          p.setPen(Qt::NoPen);
          p.setBrush(col::white);
          p.drawEllipse(base, 6, 6);
          // Signal dots falling to the mirror.
          for (int k = 0; k < 4; ++k) {
            const double u = std::fmod(t + k / 4.0, 1.0);
            p.setBrush(withAlpha(col::tealGlow, std::sin(u * M_PI)));
            p.drawEllipse(QPointF(base.x(), 232 + 70 * u), 3, 3);
          }
          drawTesmaProduct(p, QPointF(ww / 2, 400), 170, true);
          glow(p, QPointF(ww / 2, 392), 90 + 10 * wave(t), QColor(38, 208, 196, int(30 + 30 * wave(t))));
        }),
        kDelayCs, matte);

  // Scene download (shown 375 x 0.76 x 667 pt), centred where the download button stands.
  const double dw = kScreenW, dh = std::round(kScreenH * 0.76);
  const QPointF c(dw / 2, kScreenH * 0.28 + 81 - kScreenH * 0.24);
  r.gif("light_downing", frames(dw, dh, [&](QPainter& p, double t) {
          glow(p, c, 90, QColor(38, 208, 196, 60));
          p.setPen(QPen(withAlpha(col::white, 0.14), 6));
          p.setBrush(Qt::NoBrush);
          p.drawEllipse(c, 62, 62);
          QConicalGradient g(c, -t * 360);
          g.setColorAt(0, col::tealGlow);
          g.setColorAt(0.3, withAlpha(col::teal, 0));
          g.setColorAt(1, col::tealGlow);
          QPen arc(QBrush(g), 6, Qt::SolidLine, Qt::RoundCap);
          p.setPen(arc);
          p.drawArc(QRectF(c.x() - 62, c.y() - 62, 124, 124), int(t * 360 * 16), 110 * 16);
          // The arrow sinking into the tray.
          const double dy = 10 * wave(t);
          p.setPen(linePen(col::white, 3.4));
          p.drawLine(QPointF(c.x(), c.y() - 24 + dy), QPointF(c.x(), c.y() + 8 + dy));
          p.drawLine(QPointF(c.x(), c.y() + 8 + dy), QPointF(c.x() - 11, c.y() - 3 + dy));
          p.drawLine(QPointF(c.x(), c.y() + 8 + dy), QPointF(c.x() + 11, c.y() - 3 + dy));
          p.setPen(linePen(col::teal, 3.4));
          p.drawLine(QPointF(c.x() - 20, c.y() + 26), QPointF(c.x() + 20, c.y() + 26));
          // Three dots under the ring.
          for (int k = 0; k < 3; ++k) {
            const double a = wave(std::fmod(t - k / 6.0 + 1, 1.0));
            p.setPen(Qt::NoPen);
            p.setBrush(withAlpha(col::white, 0.25 + 0.75 * a));
            p.drawEllipse(QPointF(c.x() - 16 + k * 16, c.y() + 100), 4, 4);
          }
        }),
        kDelayCs, matte);
}

}  // namespace art
