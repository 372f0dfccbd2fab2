// Glyphs shared by several picture families: the two products, the Bluetooth rune and the
// wordmarks of the title pictures.

#include "ArtKit.h"

#include <QLinearGradient>
#include <QRadialGradient>

#include <cmath>

namespace art {

// Every size is a fraction of s, so the whole product scales with it. The ring centre sits 0.06*s
// above c to leave room for the stem and clamp underneath. lit adds a glow, a brighter diffuser
// and warm LEDs. All painter changes sit between save and restore, so the caller's pen and brush
// survive.
void drawOrbixProduct(QPainter& p, QPointF c, double s, bool lit) {
  p.save();
  const double ro = 0.40 * s, ri = 0.25 * s;
  const QPointF ringC(c.x(), c.y() - 0.06 * s);
  if (lit) glow(p, ringC, 0.56 * s, QColor(255, 236, 205, 110), 0.45);
  // Stem and clamp below the ring.
  QLinearGradient metal(c.x() - 0.05 * s, 0, c.x() + 0.05 * s, 0);
  metal.setColorAt(0, QColor(70, 82, 104));
  metal.setColorAt(0.5, QColor(160, 172, 192));
  metal.setColorAt(1, QColor(60, 70, 92));
  p.setPen(Qt::NoPen);
  p.setBrush(metal);
  // The stem starts 0.02*s inside the ring's lower edge (ringC.y() + ro), so it joins the ring
  // with no gap. The clamp bar sits 0.09*s below that edge.
  p.drawRoundedRect(QRectF(c.x() - 0.035 * s, ringC.y() + ro - 0.02 * s, 0.07 * s, 0.12 * s),
                    0.01 * s, 0.01 * s);
  p.setBrush(QColor(36, 44, 62));
  p.drawRoundedRect(QRectF(c.x() - 0.16 * s, ringC.y() + ro + 0.09 * s, 0.32 * s, 0.06 * s),
                    0.03 * s, 0.03 * s);
  // Ring body.
  QPainterPath ring;
  // Both circles share a centre, and the path keeps its default odd-even fill. The inner circle
  // therefore cuts a hole, leaving only the annulus between ri and ro.
  ring.addEllipse(ringC, ro, ro);
  ring.addEllipse(ringC, ri, ri);
  QLinearGradient body(ringC.x(), ringC.y() - ro, ringC.x(), ringC.y() + ro);
  body.setColorAt(0, QColor(72, 84, 108));
  body.setColorAt(1, QColor(22, 28, 44));
  p.setBrush(body);
  p.drawPath(ring);
  // Diffuser band with its LEDs.
  const double rm = (ro + ri) / 2, band = (ro - ri) * 0.62;
  QPen diff(lit ? QColor(255, 246, 230) : QColor(150, 160, 178), band);
  p.setBrush(Qt::NoBrush);
  p.setPen(diff);
  p.drawEllipse(ringC, rm, rm);
  if (lit) {
    p.setPen(QPen(QColor(255, 255, 255, 200), band * 0.35));
    p.drawEllipse(ringC, rm, rm);
  }
  p.setPen(Qt::NoPen);
  p.setBrush(lit ? QColor(255, 214, 160) : QColor(120, 130, 150));
  // Twenty-four LEDs are placed on the middle radius at 15-degree steps.
  for (int i = 0; i < 24; ++i) {
    const double a = i * 2 * M_PI / 24;
    p.drawEllipse(QPointF(ringC.x() + rm * std::cos(a), ringC.y() + rm * std::sin(a)),
                  band * 0.14, band * 0.14);
  }
  // Rim highlight.
  p.setPen(QPen(QColor(255, 255, 255, 70), 0.012 * s));
  p.setBrush(Qt::NoBrush);
  // Arc angles are in sixteenths of a degree, counterclockwise from three o'clock. A start of 30
  // degrees and a span of 120 puts the highlight over the top of the ring.
  p.drawArc(QRectF(ringC.x() - ro, ringC.y() - ro, 2 * ro, 2 * ro), 30 * 16, 120 * 16);
  p.restore();
}

// The frame is 0.56*s by 0.74*s, centred on c but raised by 0.05*s. The stand and base go below
// it, and lit adds glows around the frame and its bulbs. Painter state is saved and restored.
void drawTesmaProduct(QPainter& p, QPointF c, double s, bool lit) {
  p.save();
  const double w = 0.56 * s, h = 0.74 * s;
  const QRectF frame(c.x() - w / 2, c.y() - h / 2 - 0.05 * s, w, h);
  if (lit) glow(p, frame.center(), 0.58 * s, QColor(255, 232, 196, 90), 0.5);
  // Stand.
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(120, 132, 152));
  // The stand starts 0.01*s above the frame's bottom, and the frame is painted afterwards over
  // that overlap, so the joint shows no seam.
  p.drawRect(QRectF(c.x() - 0.025 * s, frame.bottom() - 0.01 * s, 0.05 * s, 0.1 * s));
  p.setBrush(QColor(40, 48, 66));
  p.drawRoundedRect(QRectF(c.x() - 0.18 * s, frame.bottom() + 0.08 * s, 0.36 * s, 0.05 * s),
                    0.025 * s, 0.025 * s);
  // Frame.
  QLinearGradient fr(frame.topLeft(), frame.bottomRight());
  fr.setColorAt(0, QColor(236, 240, 246));
  fr.setColorAt(1, QColor(150, 162, 182));
  p.setBrush(fr);
  p.drawRoundedRect(frame, 0.08 * s, 0.08 * s);
  // Mirror glass with a diagonal reflection.
  const QRectF glass = frame.adjusted(0.07 * s, 0.07 * s, -0.07 * s, -0.07 * s);
  QLinearGradient gl(glass.topLeft(), glass.bottomRight());
  gl.setColorAt(0, QColor(190, 214, 232));
  gl.setColorAt(0.55, QColor(112, 142, 172));
  gl.setColorAt(1, QColor(70, 96, 128));
  p.setBrush(gl);
  p.drawRoundedRect(glass, 0.04 * s, 0.04 * s);
  QPainterPath streak;
  streak.moveTo(glass.left() + glass.width() * 0.15, glass.bottom());
  streak.lineTo(glass.left() + glass.width() * 0.55, glass.top());
  streak.lineTo(glass.left() + glass.width() * 0.75, glass.top());
  streak.lineTo(glass.left() + glass.width() * 0.35, glass.bottom());
  streak.closeSubpath();
  QPainterPath clip;
  clip.addRoundedRect(glass, 0.04 * s, 0.04 * s);
  p.setBrush(QColor(255, 255, 255, 46));
  // The streak is a parallelogram covering the full height of the glass. Intersecting it with the
  // rounded glass outline trims its ends to the rounded corners without clipping the painter.
  p.drawPath(streak.intersected(clip));
  // Bulbs along the frame.
  const int across = 3, down = 5;
  auto bulb = [&](double x, double y) {
    if (lit) glow(p, QPointF(x, y), 0.05 * s, QColor(255, 226, 170, 200));
    p.setPen(Qt::NoPen);
    p.setBrush(lit ? QColor(255, 248, 230) : QColor(200, 206, 216));
    p.drawEllipse(QPointF(x, y), 0.018 * s, 0.018 * s);
  };
  for (int i = 0; i < across; ++i) {
    // Bulbs are spaced evenly, leaving out the ends. With across = 3 they sit at 1/4, 2/4 and 3/4
    // of the width. Down each side, the five bulbs sit at (i+1)/6 of the height, with one on each
    // side per row.
    const double x = frame.left() + frame.width() * (i + 1) / (across + 1);
    bulb(x, frame.top() + 0.035 * s);
  }
  for (int i = 0; i < down; ++i) {
    const double y = frame.top() + frame.height() * (i + 1) / (down + 1);
    bulb(frame.left() + 0.035 * s, y);
    bulb(frame.right() - 0.035 * s, y);
  }
  p.restore();
}

// One open polyline, stroked only. It runs from the upper left down to the lower right, up to the
// bottom of the stem, along the whole stem, out to the upper right, and across to the lower left.
// h is the full height, and w = 0.26*h is the half-width.
void drawBluetoothRune(QPainter& p, QPointF c, double h, const QPen& pen) {
  const double w = h * 0.26;
  QPainterPath path;
  path.moveTo(c.x() - w, c.y() - h * 0.24);
  path.lineTo(c.x() + w, c.y() + h * 0.24);
  path.lineTo(c.x(), c.y() + h * 0.5);
  path.lineTo(c.x(), c.y() - h * 0.5);
  path.lineTo(c.x() + w, c.y() - h * 0.24);
  path.lineTo(c.x() - w, c.y() + h * 0.24);
  p.save();
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  p.drawPath(path);
  p.restore();
}

// Fits word, with an optional symbol on its left, centred in box. Glyph 0 reserves no space.
// Values 1 to 3 each draw their own symbol. Any other non-zero value reserves the space but draws
// no symbol there.
void drawWordmark(QPainter& p, const QString& word, const QRectF& box, const QColor& c, int glyph) {
  p.save();
  const double h = box.height();
  const double glyphW = glyph ? h * 0.9 : 0;
  const double gap = glyph ? h * 0.3 : 0;
  QPainterPath text;
  // The outline is laid out once at the origin and then measured and scaled. The final size
  // therefore depends only on box, not on the font size passed here.
  text.addText(0, 0, font("DejaVu Sans", 100, QFont::Bold, 118), word);
  const QRectF tb = text.boundingRect();
  // Letters fill 60% of the height, or less when the word would be too wide.
  double k = h * 0.6 / tb.height();
  const double maxTextW = box.width() - glyphW - gap - 2;
  if (tb.width() * k > maxTextW) k = maxTextW / tb.width();
  QTransform t;
  t.scale(k, k);
  text = t.map(text);
  const QRectF tb2 = text.boundingRect();
  const double total = glyphW + gap + tb2.width();
  const double x0 = box.center().x() - total / 2;
  // Subtracting tb2.left() is needed because the text outline does not start at x = 0. This places
  // the letters right after the symbol slot and gap, and centres them vertically.
  text.translate(x0 + glyphW + gap - tb2.left(), box.center().y() - tb2.center().y());
  p.setPen(Qt::NoPen);
  p.setBrush(c);
  p.drawPath(text);
  const QPointF gc(x0 + glyphW / 2, box.center().y());
  // The stroke width never goes below 1, however small the box.
  const double lw = std::max(1.0, h * 0.09);
  if (glyph == 1) {
    p.setPen(linePen(c, lw));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(gc, glyphW * 0.36, glyphW * 0.36);
    p.setPen(Qt::NoPen);
    p.setBrush(col::teal);
    p.drawEllipse(gc, glyphW * 0.14, glyphW * 0.14);
  } else if (glyph == 2) {
    p.setPen(linePen(c, lw));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(gc.x() - glyphW * 0.27, gc.y() - glyphW * 0.42, glyphW * 0.54,
                             glyphW * 0.84),
                      glyphW * 0.12, glyphW * 0.12);
    p.setPen(linePen(col::teal, lw));
    p.drawLine(QPointF(gc.x() - glyphW * 0.08, gc.y() + glyphW * 0.18),
               QPointF(gc.x() + glyphW * 0.1, gc.y() - glyphW * 0.2));
  } else if (glyph == 3) {
    p.setBrush(Qt::NoBrush);
    const QPointF base(gc.x(), gc.y() + glyphW * 0.34);
    // Three arcs with radii 0.22, 0.44 and 0.66 of glyphW fan upward from a point below the
    // centre, spanning 45 to 135 degrees. The outermost arc is teal, and a dot marks the base
    // point.
    for (int i = 1; i <= 3; ++i) {
      const double r = glyphW * 0.22 * i;
      p.setPen(linePen(i == 3 ? col::teal : c, lw));
      p.drawArc(QRectF(base.x() - r, base.y() - r, 2 * r, 2 * r), 45 * 16, 90 * 16);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawEllipse(base, lw * 0.8, lw * 0.8);
  }
  p.restore();
}

}  // namespace art
