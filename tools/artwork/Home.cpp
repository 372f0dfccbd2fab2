// Home screen extras: the first-launch guide, the backdrop and button of a scene that is not
// downloaded yet, and the scene tips panel.

#include "ArtKit.h"

#include <QLinearGradient>

#include <cmath>

namespace art {

namespace {

// WindingFill counts every overlap of the bar and the two circles as inside. simplified() then
// merges them into one outline, so stroking it draws only the outer edge, with no seams across the
// interior.
QPainterPath cloudOutline(QPointF c, double w) {
  QPainterPath path;
  path.setFillRule(Qt::WindingFill);
  path.addRoundedRect(QRectF(c.x() - w / 2, c.y() - w * 0.02, w, w * 0.3), w * 0.15, w * 0.15);
  path.addEllipse(QPointF(c.x() - w * 0.14, c.y() + w * 0.02), w * 0.2, w * 0.2);
  path.addEllipse(QPointF(c.x() + w * 0.1, c.y() - w * 0.05), w * 0.26, w * 0.26);
  return path.simplified();
}

// With down, the apex sits at 0.75*h, so the V points down. The path is stroked twice, first as a
// wide translucent teal line and then as a thin white line on top. The teal shows only as a halo,
// which depends on this order.
void arrowChevron(QPainter& p, double w, double h, bool down) {
  QPainterPath path;
  const double y0 = down ? h * 0.25 : h * 0.75, y1 = down ? h * 0.75 : h * 0.25;
  path.moveTo(w * 0.12, y0);
  path.lineTo(w * 0.5, y1);
  path.lineTo(w * 0.88, y0);
  p.setBrush(Qt::NoBrush);
  p.setPen(linePen(withAlpha(col::teal, 0.45), 5));
  p.drawPath(path);
  p.setPen(linePen(col::white, 2.4));
  p.drawPath(path);
}

}  // namespace

// Each picture is made by draw from a size and a painting lambda, and is registered in r under its
// name.
void makeHome(Registry& r) {
  // The guide's example: the home screen in miniature (shown 250 x 434 pt), with a band at
  // 0.29-0.395 of its height that the two arrows point at: swipe sideways to change the scene.
  const double ew = kScreenW * 2 / 3, eh = kScreenH * 0.65;
  // The layers are fetched once here and captured by reference in the lambda below.
  const QList<QImage> scene = sceneLayers(3);
  r.png("home_guide_full", draw(ew, eh, [&](QPainter& p) {
          QPainterPath screen;
          screen.addRoundedRect(QRectF(1, 1, ew - 2, eh - 2), 16, 16);
          p.save();
          // The clip keeps the scene and bar inside the rounded corners. The restore after the
          // page dots removes the clip, so the band and the frame can be drawn over the screen
          // edge.
          p.setClipPath(screen);
          // Each layer keeps the screen's aspect and is scaled to width ew. That gives a height of
          // (2/3)*kScreenH, which is more than eh = 0.65*kScreenH, so the clip trims the bottom.
          for (const QImage& l : scene) p.drawImage(QRectF(0, -4, ew, ew * kScreenH / kScreenW), l);
          p.fillRect(QRectF(0, 0, ew, 42), col::navy);
          p.fillRect(QRectF(0, 41.5, ew, 0.5), withAlpha(col::teal, 0.6));
          // Bar: menu, title, camera.
          p.setPen(linePen(col::white, 1.6));
          for (double y : {21.0, 26.0, 31.0}) p.drawLine(QPointF(12, y), QPointF(24, y));
          drawWordmark(p, "KELVOR", QRectF(ew / 2 - 40, 18, 80, 16), col::white, 1);
          p.setPen(linePen(col::white, 1.4));
          p.drawRoundedRect(QRectF(ew - 30, 20, 18, 12), 2.5, 2.5);
          p.drawEllipse(QPointF(ew - 21, 26), 3.2, 3.2);
          // Tip and scene name, as light bars, and the page dots.
          p.setPen(Qt::NoPen);
          p.setBrush(withAlpha(col::white, 0.9));
          p.drawRoundedRect(QRectF(ew / 2 - 30, 64, 60, 8), 4, 4);
          p.setBrush(withAlpha(col::tealGlow, 0.9));
          p.drawRoundedRect(QRectF(ew / 2 - 20, 80, 40, 6), 3, 3);
          // Five dots, 12 apart, run from ew/2 - 24 to ew/2 + 24. The middle one (i == 2) is fully
          // white.
          for (int i = 0; i < 5; ++i) {
            p.setBrush(i == 2 ? col::white : withAlpha(col::white, 0.4));
            p.drawEllipse(QPointF(ew / 2 - 24 + i * 12, 96), 2.4, 2.4);
          }
          p.restore();
          // The band, with a hand swiping across it.
          const QRectF band(10, eh * 0.29 + 3, ew - 20, eh * 0.105 - 6);
          p.setPen(QPen(withAlpha(col::teal, 0.9), 1.2, Qt::DashLine));
          p.setBrush(withAlpha(col::navyDeep, 0.55));
          p.drawRoundedRect(band, 10, 10);
          const QPointF c = band.center();
          p.setPen(linePen(col::white, 2));
          p.drawLine(QPointF(c.x() - 70, c.y()), QPointF(c.x() + 70, c.y()));
          // s = -1 draws the arrowhead at the left end, and s = 1 the one at the right.
          for (int s : {-1, 1}) {
            p.drawLine(QPointF(c.x() + s * 70, c.y()), QPointF(c.x() + s * 62, c.y() - 7));
            p.drawLine(QPointF(c.x() + s * 70, c.y()), QPointF(c.x() + s * 62, c.y() + 7));
          }
          // Fingertip with a touch ring.
          p.setPen(QPen(withAlpha(col::teal, 0.9), 1.5));
          p.setBrush(withAlpha(col::teal, 0.25));
          p.drawEllipse(QPointF(c.x() + 18, c.y()), 12, 12);
          p.setPen(Qt::NoPen);
          p.setBrush(col::white);
          p.drawEllipse(QPointF(c.x() + 18, c.y()), 6, 6);
          // Frame of the phone screen.
          p.setPen(QPen(withAlpha(col::white, 0.8), 2));
          p.setBrush(Qt::NoBrush);
          // The frame is stroked last, so it lies over the band and everything else.
          p.drawPath(screen);
        }));
  r.png("home_guide_downArrow", draw(24, 16, [](QPainter& p) { arrowChevron(p, 24, 16, true); }));
  r.png("home_guide_upArrow", draw(24, 16, [](QPainter& p) { arrowChevron(p, 24, 16, false); }));

  // A scene that is not downloaded yet: a ghost of a landscape drawn in light lines.
  r.png("download_bg", draw(kScreenW, kScreenH, [](QPainter& p) {
          verticalGradient(p, QRectF(0, 0, kScreenW, kScreenH),
                           {{0, col::navyDeep}, {0.55, QColor(12, 36, 58)}, {1, QColor(10, 46, 56)}});
          glow(p, QPointF(kScreenW / 2, 268), 230, QColor(38, 208, 196, 46));
          p.setBrush(Qt::NoBrush);
          QPen dashed(withAlpha(col::teal, 0.35), 1.2, Qt::DashLine);
          dashed.setDashPattern({4, 4});
          p.setPen(dashed);
          QPainterPath far;
          far.moveTo(-4, 500);
          // The path starts at (-4, 500), below the ridge, so its first segment climbs to the
          // curve. y is 470 - 70*(0.5 + 0.5*noise); a noise value of 0 gives y = 435.
          for (int x = -4; x <= 380; x += 3) far.lineTo(x, 470 - 70 * (0.5 + 0.5 * noise1(x / 60.0, 5, 3)));
          p.drawPath(far);
          p.setPen(QPen(withAlpha(col::teal, 0.22), 1.2));
          QPainterPath near;
          for (int x = -4; x <= 380; x += 3) {
            const double y = 560 - 50 * (0.5 + 0.5 * noise1(x / 90.0, 9, 3));
            // Unlike the far ridge, this path starts on the curve itself at x = -4.
            if (x == -4) near.moveTo(x, y); else near.lineTo(x, y);
          }
          p.drawPath(near);
          p.setPen(QPen(withAlpha(col::white, 0.18), 1));
          p.drawEllipse(QPointF(300, 130), 22, 22);
          Rng rng(11);
          p.setPen(Qt::NoPen);
          // Sixty specks are scattered across the screen width, between y = 70 and y = 420, each
          // with its own alpha and radius.
          for (int i = 0; i < 60; ++i) {
            p.setBrush(withAlpha(col::white, rng.range(0.08, 0.35)));
            const double rr = rng.range(0.4, 1.1);
            const double y = rng.range(70, 420);
            p.drawEllipse(QPointF(rng.range(0, kScreenW), y), rr, rr);
          }
        }));
  // A circle of radius 58 sits inside a faint ring of radius 66. Inside it are the cloud outline
  // and a teal arrow running from y = 72 down to 108, with heads reaching 11 to either side.
  r.png("load_new_light", draw(162, 162, [](QPainter& p) {
          const QPointF c(81, 81);
          glow(p, c, 80, QColor(38, 208, 196, 90), 0.55);
          QLinearGradient g(0, 20, 0, 142);
          g.setColorAt(0, QColor(22, 58, 88));
          g.setColorAt(1, QColor(10, 28, 50));
          p.setPen(QPen(col::teal, 2.5));
          p.setBrush(g);
          p.drawEllipse(c, 58, 58);
          p.setPen(QPen(withAlpha(col::tealGlow, 0.35), 1));
          p.setBrush(Qt::NoBrush);
          p.drawEllipse(c, 66, 66);
          p.setPen(linePen(col::white, 2.6));
          p.drawPath(cloudOutline(QPointF(81, 70), 62));
          p.setPen(linePen(col::teal, 3));
          p.drawLine(QPointF(81, 72), QPointF(81, 108));
          p.drawLine(QPointF(81, 108), QPointF(70, 97));
          p.drawLine(QPointF(81, 108), QPointF(92, 97));
        }));

  // Tips panel (375 x 0.385 of the screen height) and its two small pictures.
  const double tipsH = std::round(kScreenH * 0.385);
  r.png("tips_bgView", draw(kScreenW, tipsH, [tipsH](QPainter& p) {
          verticalGradient(p, QRectF(0, 0, kScreenW, tipsH),
                           {{0, QColor(14, 32, 56, 246)}, {1, QColor(8, 18, 34, 250)}});
          // A one-unit teal line marks the top edge of the panel.
          p.fillRect(QRectF(0, 0, kScreenW, 1), withAlpha(col::teal, 0.8));
          glow(p, QPointF(kScreenW * 0.8, 0), 160, QColor(38, 208, 196, 30));
        }));
  r.png("tips_dismiss", draw(16, 16, [](QPainter& p) {
          p.setPen(linePen(withAlpha(col::white, 0.85), 1.8));
          p.drawLine(QPointF(3, 6), QPointF(8, 11));
          p.drawLine(QPointF(8, 11), QPointF(13, 6));
        }));
  // A pink disc with a white chevron pointing right, centred at 6.5 in a 13-unit square.
  r.png("tips_detail_icon", draw(13, 13, [](QPainter& p) {
          p.setPen(Qt::NoPen);
          p.setBrush(col::pinkLink);
          p.drawEllipse(QPointF(6.5, 6.5), 6.2, 6.2);
          p.setPen(linePen(col::white, 1.3));
          p.drawLine(QPointF(5.4, 3.9), QPointF(8, 6.5));
          p.drawLine(QPointF(8, 6.5), QPointF(5.4, 9.1));
        }));
}

}  // namespace art
