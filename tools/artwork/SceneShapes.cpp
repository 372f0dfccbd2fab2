/*
 * Builds reusable pieces of landscape for the scene pictures. The outline builders return a
 * QPainterPath that the caller fills or strokes. The painters draw straight onto the given
 * QPainter, usually inside save/restore, although fireflies sets pen and brush without restoring
 * them. Every randomised piece makes its own local Rng from its seed argument, so no random state
 * carries over between calls. edgeFalloff is a standalone smoothstep fade that the callers can use
 * for soft edges.
 */
#include "SceneShapes.h"

#include <QLinearGradient>

#include <cmath>

namespace art::shapes {

QPainterPath pine(double x, double baseY, double h, double w) {
  QPainterPath path;
  const double trunkH = h * 0.12;
  // The trunk rectangle is trunkH + 1 tall, so it reaches one unit below baseY.
  path.addRect(QRectF(x - w * 0.06, baseY - trunkH, w * 0.12, trunkH + 1));
  const int tiers = 4;
  // Example: h = 100 and w = 40 give trunkH = 12. Tier 0 spans baseY - 12 up to baseY - 58.75 with
  // half-width 20. Tier 3 spans baseY - 66.1 up to baseY - 100 with half-width 10.7. The tiers
  // overlap and are united into one outline.
  for (int i = 0; i < tiers; ++i) {
    const double t0 = double(i) / tiers;
    const double bottom = baseY - trunkH - (h - trunkH) * t0 * 0.82;
    const double top = baseY - h * (0.45 + 0.55 * (i + 1) / tiers);
    const double half = w * 0.5 * (1.0 - t0 * 0.62);
    QPainterPath tier;
    tier.moveTo(x - half, bottom);
    // The control points are pulled in to 0.35 of the half-width, which makes each tier's flanks
    // curve inward.
    tier.quadTo(x - half * 0.35, bottom - (bottom - top) * 0.45, x, top);
    tier.quadTo(x + half * 0.35, bottom - (bottom - top) * 0.45, x + half, bottom);
    tier.closeSubpath();
    path = path.united(tier);
  }
  return path;
}

// The trunk covers the lower half of h. The crown's main circle is centred r below baseY - h, so
// its top lands exactly at that height. WindingFill and simplified() merge the three circles and
// the trunk into one outline.
QPainterPath roundTree(double x, double baseY, double h, double r) {
  QPainterPath path;
  path.addRect(QRectF(x - r * 0.1, baseY - h * 0.5, r * 0.2, h * 0.5 + 1));
  const double cy = baseY - h + r;
  path.addEllipse(QPointF(x, cy), r, r);
  path.addEllipse(QPointF(x - r * 0.62, cy + r * 0.45), r * 0.7, r * 0.7);
  path.addEllipse(QPointF(x + r * 0.6, cy + r * 0.4), r * 0.74, r * 0.74);
  path.setFillRule(Qt::WindingFill);
  return path.simplified();
}

// A flat rounded base 0.18*w tall carries three elliptical bumps along its top. WindingFill and
// simplified() merge them into one outline.
QPainterPath cloud(double cx, double cy, double w) {
  QPainterPath path;
  path.setFillRule(Qt::WindingFill);
  path.addRoundedRect(QRectF(cx - w / 2, cy - w * 0.09, w, w * 0.18), w * 0.09, w * 0.09);
  path.addEllipse(QPointF(cx - w * 0.18, cy - w * 0.08), w * 0.16, w * 0.14);
  path.addEllipse(QPointF(cx + w * 0.06, cy - w * 0.14), w * 0.2, w * 0.18);
  path.addEllipse(QPointF(cx + w * 0.27, cy - w * 0.05), w * 0.13, w * 0.11);
  return path.simplified();
}

// Blades are placed from x0 rightward for as long as x < x1, so the last blade can stick out past
// x1. The path is empty when x0 >= x1. Each step advances only 0.6 to 1.0 of the blade width, so
// neighbouring blades overlap, and WindingFill keeps the overlaps filled.
QPainterPath grassOn(double x0, double x1, const std::function<double(double)>& groundY, double h,
                     uint32_t seed) {
  Rng rng(seed);
  QPainterPath path;
  path.setFillRule(Qt::WindingFill);
  double x = x0;
  while (x < x1) {
    const double w = rng.range(2.0, 5.0);
    const double bh = h * rng.range(0.35, 1.0);
    const double lean = rng.range(-3.0, 3.0);
    // The base is taken 3 below the ground at the blade's centre, so it sinks under the ground
    // line.
    const double y = groundY(x + w / 2) + 3;
    QPainterPath blade;
    blade.moveTo(x, y);
    // The tip is shifted by lean and the control points by half of that, which bends the blade
    // instead of merely tilting it.
    blade.quadTo(x + w * 0.3 + lean * 0.5, y - bh * 0.6, x + w * 0.5 + lean, y - bh);
    blade.quadTo(x + w * 0.7 + lean * 0.5, y - bh * 0.6, x + w, y);
    blade.closeSubpath();
    path.addPath(blade);
    x += w * rng.range(0.6, 1.0);
  }
  return path;
}

void palm(QPainter& p, double x, double baseY, double h, double lean, const QColor& c) {
  p.save();
  p.setPen(Qt::NoPen);
  p.setBrush(c);
  // Curved trunk, tapering, as a polygon along a quadratic curve.
  const QPointF b(x, baseY), ctrl(x + lean * 0.2, baseY - h * 0.55), top(x + lean, baseY - h);
  // at(t) evaluates the quadratic Bézier running from b through ctrl to top.
  auto at = [&](double t) {
    const double u = 1 - t;
    return QPointF(u * u * b.x() + 2 * u * t * ctrl.x() + t * t * top.x(),
                   u * u * b.y() + 2 * u * t * ctrl.y() + t * t * top.y());
  };
  QPolygonF left, right;
  const int n = 24;
  for (int i = 0; i <= n; ++i) {
    const double t = double(i) / n;
    // The tangent is a central difference with t clamped to [0, 1], so the two ends use a
    // one-sided difference. The normal is the tangent turned 90 degrees.
    const QPointF pt = at(t), nx = at(std::min(1.0, t + 0.01)) - at(std::max(0.0, t - 0.01));
    const double len = std::hypot(nx.x(), nx.y());
    const QPointF normal(-nx.y() / len, nx.x() / len);
    // The half-width tapers from 0.035*h at the base to 0.018*h at the top.
    const double w = h * (0.035 - 0.017 * t);
    left << pt + normal * w;
    // Prepending the right side makes left + right a single outline that runs up one side and back
    // down the other.
    right.prepend(pt - normal * w);
  }
  p.drawPolygon(left + right);
  // Fronds.
  const double fl = h * 0.42;
  for (int i = 0; i < 9; ++i) {
    // The nine angles start at -170 degrees and step by 21, with odd i shifted another 6. That
    // gives -170, -143, -128, and so on up to -2.
    const double a = (-170 + i * 21 + (i % 2) * 6) * M_PI / 180.0;
    // Fronds pointing sideways (|cos| near 1) droop by up to 0.8, while one pointing straight up
    // droops by 0.55.
    const double droop = 0.55 + 0.25 * std::abs(std::cos(a));
    const QPointF tip(top.x() + std::cos(a) * fl, top.y() + std::sin(a) * fl * 0.5 + fl * droop * 0.55);
    const QPointF mid(top.x() + std::cos(a) * fl * 0.55, top.y() + std::sin(a) * fl * 0.5 - fl * 0.08);
    QPainterPath leaf;
    leaf.moveTo(top);
    leaf.quadTo(mid + QPointF(0, -fl * 0.09), tip);
    leaf.quadTo(mid + QPointF(0, fl * 0.07), top);
    p.drawPath(leaf);
  }
  p.drawEllipse(top, h * 0.03, h * 0.03);
  p.restore();
}

void fern(QPainter& p, QPointF base, double angleDeg, double len, const QColor& c) {
  p.save();
  // After the translate and rotate, the stem and leaves are drawn in local coordinates, where
  // negative y points along the fern.
  p.translate(base);
  p.rotate(angleDeg);
  p.setPen(QPen(c, std::max(0.8, len * 0.02)));
  QPainterPath stem;
  stem.moveTo(0, 0);
  stem.quadTo(len * 0.15, -len * 0.5, len * 0.45, -len * 0.95);
  p.setBrush(Qt::NoBrush);
  p.drawPath(stem);
  p.setPen(Qt::NoPen);
  p.setBrush(c);
  const int leaves = 11;
  // Leaf pairs sit at t = i/11 for i = 1 to 10, and their length falls from 0.28*len by the factor
  // (1 - 0.8*t).
  for (int i = 1; i < leaves; ++i) {
    const double t = double(i) / leaves;
    const QPointF pt = stem.pointAtPercent(t);
    const double l = len * 0.28 * (1 - t * 0.8);
    for (int side : {-1, 1}) {
      QPainterPath leaf;
      leaf.moveTo(pt);
      const QPointF tip = pt + QPointF(side * l, -l * 0.25);
      leaf.quadTo(pt + QPointF(side * l * 0.5, -l * 0.45), tip);
      leaf.quadTo(pt + QPointF(side * l * 0.5, l * 0.05), pt);
      p.drawPath(leaf);
    }
  }
  p.restore();
}

// Each star draws y, then x, then radius, then alpha. Stars with a radius above 1.15 get an 8-long
// cross flare at half alpha. The pen is then reset to NoPen so the next dot has no outline.
void stars(QPainter& p, const QRectF& area, int count, uint32_t seed, const QColor& c) {
  Rng rng(seed);
  p.save();
  p.setPen(Qt::NoPen);
  for (int i = 0; i < count; ++i) {
    const double y = rng.range(area.top(), area.bottom());
    const QPointF pt(rng.range(area.left(), area.right()), y);
    const double r = rng.range(0.35, 1.25);
    const double a = rng.range(0.35, 1.0);
    p.setBrush(withAlpha(c, a));
    p.drawEllipse(pt, r, r);
    if (r > 1.15) {
      p.setPen(QPen(withAlpha(c, a * 0.5), 0.5));
      p.drawLine(pt + QPointF(-4, 0), pt + QPointF(4, 0));
      p.drawLine(pt + QPointF(0, -4), pt + QPointF(0, 4));
      p.setPen(Qt::NoPen);
    }
  }
  p.restore();
}

void birds(QPainter& p, QPointF at, int count, double size, uint32_t seed, const QColor& c) {
  Rng rng(seed);
  p.save();
  p.setPen(linePen(c, std::max(0.8, size * 0.14)));
  p.setBrush(Qt::NoBrush);
  // Each bird is scattered within 4 sizes horizontally and 2.5 sizes vertically of at. Its two
  // curved wings meet at pt, with the tips 0.3*s above it.
  for (int i = 0; i < count; ++i) {
    const double dy = rng.range(-size * 2.5, size * 2.5);
    const QPointF pt = at + QPointF(rng.range(-size * 4, size * 4), dy);
    const double s = size * rng.range(0.6, 1.1);
    QPainterPath b;
    b.moveTo(pt + QPointF(-s, -s * 0.3));
    b.quadTo(pt + QPointF(-s * 0.45, -s * 0.55), pt);
    b.quadTo(pt + QPointF(s * 0.45, -s * 0.55), pt + QPointF(s, -s * 0.3));
    p.drawPath(b);
  }
  p.restore();
}

// Buildings are placed from x0 rightward while x < x1. Each rectangle runs from its roof down to
// bottom, not just to baseY. The next x adds between -2 and 3, so neighbours may overlap or leave
// small gaps.
void skyline(QPainter& p, double x0, double x1, double baseY, double minH, double maxH,
             uint32_t seed, const QColor& c, const QList<QColor>& windowColors, double bottom) {
  Rng rng(seed);
  p.save();
  double x = x0;
  while (x < x1) {
    const double w = rng.range(18, 38);
    const double h = rng.range(minH, maxH);
    const QRectF r(x, baseY - h, w, bottom - baseY + h);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawRect(r);
    if (rng.next() < 0.3) p.drawRect(QRectF(x + w * 0.4, baseY - h - 10, 1.2, 10));  // antenna
    // Windows are tried on a grid of 7-unit rows and 6-unit columns, starting 6 below the roof and
    // stopping 4 above baseY. The modulo keeps the colour index inside the list.
    if (!windowColors.isEmpty()) {
      for (double wy = baseY - h + 6; wy < baseY - 4; wy += 7) {
        for (double wx = x + 4; wx < x + w - 5; wx += 6) {
          if (rng.next() < 0.62) continue;
          const QColor wc = windowColors[int(rng.next() * windowColors.size()) % windowColors.size()];
          p.setBrush(withAlpha(wc, rng.range(0.45, 0.95)));
          p.drawRect(QRectF(wx, wy, 2.6, 3.4));
        }
      }
    }
    x += w + rng.range(-2, 3);
  }
  p.restore();
}

// Colours are cycled by index, so colors must not be empty, since i % colors.size() would then
// divide by zero.
void bokeh(QPainter& p, const QRectF& area, int count, uint32_t seed, const QList<QColor>& colors) {
  Rng rng(seed);
  p.save();
  for (int i = 0; i < count; ++i) {
    const double y = rng.range(area.top(), area.bottom());
    const QPointF c(rng.range(area.left(), area.right()), y);
    const double r = rng.range(8, 26);
    const QColor col = colors[i % colors.size()];
    p.setPen(QPen(withAlpha(col, 0.5), 0.8));
    p.setBrush(withAlpha(col, rng.range(0.12, 0.3)));
    p.drawEllipse(c, r, r);
  }
  p.restore();
}

void fireflies(QPainter& p, const QRectF& area, int count, uint32_t seed, const QColor& c) {
  Rng rng(seed);
  for (int i = 0; i < count; ++i) {
    const double y = rng.range(area.top(), area.bottom());
    const QPointF pt(rng.range(area.left(), area.right()), y);
    // Each firefly is a glow of radius 5 to 9 with a pale dot of radius 0.9 painted over it.
    glow(p, pt, rng.range(5, 9), withAlpha(c, 0.55));
    p.setPen(Qt::NoPen);
    p.setBrush(withAlpha(QColor(255, 255, 220), 0.95));
    p.drawEllipse(pt, 0.9, 0.9);
  }
}

// Inverted smoothstep: it returns 1 at x = outer and 0 at x = inner, clamped beyond both. Example:
// t = 0.25 gives 1 - 0.0625 * 2.5 = 0.844. inner must differ from outer, and outer may be on
// either side of inner.
double edgeFalloff(double x, double outer, double inner) {
  double t = (x - outer) / (inner - outer);
  t = std::clamp(t, 0.0, 1.0);
  return 1 - t * t * (3 - 2 * t);
}

}  // namespace art::shapes
