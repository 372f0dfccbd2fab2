/*
 * Implements the drawing kit: colour helpers, a seeded generator and value noise for landscape
 * outlines, point-based canvases, and the Registry that encodes each picture to disk.
 * Registry::png and Registry::gif append an entry even when a save fails and only clear m_ok,
 * which nothing sets back, so ok() reports any failure in the run.
 */
#include "ArtKit.h"

#include "GifWriter.h"

#include <QDir>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QRadialGradient>
#include <QSaveFile>
#include <QBuffer>
#include <QImageReader>

#include <cmath>

namespace art {

// Clamped to [0, 1], so a computed fade such as 0.10 - i * 0.018 can be passed as is.
QColor withAlpha(QColor c, double a) {
  c.setAlphaF(std::clamp(a, 0.0, 1.0));
  return c;
}

// Blends all four channels linearly in floating point: t = 0 gives a, and t = 1 gives b.
QColor mix(const QColor& a, const QColor& b, double t) {
  auto lerp = [t](double x, double y) { return x + (y - x) * t; };
  return QColor::fromRgbF(lerp(a.redF(), b.redF()), lerp(a.greenF(), b.greenF()),
                          lerp(a.blueF(), b.blueF()), lerp(a.alphaF(), b.alphaF()));
}

// Xorshift with shifts 13, 17 and 5 on 32 bits; the low 24 bits divided by 2^24 give [0, 1), e.g.
// 0x800000 gives 0.5.
double Rng::next() {
  m_s ^= m_s << 13;
  m_s ^= m_s >> 17;
  m_s ^= m_s << 5;
  return (m_s & 0xffffff) / double(0x1000000);
}

double Rng::range(double lo, double hi) { return lo + (hi - lo) * next(); }

// Rounded to whole pixels, so 375 x 667 points gives 750 x 1334.
QImage canvas(double wPt, double hPt) {
  QImage img(int(std::lround(wPt * kScale)), int(std::lround(hPt * kScale)),
             QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  return img;
}

void beginPoints(QPainter& p, QImage& img) {
  p.begin(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  p.scale(kScale, kScale);
}

QPen linePen(const QColor& c, double widthPt) {
  QPen pen(c, widthPt);
  pen.setCapStyle(Qt::RoundCap);
  pen.setJoinStyle(Qt::RoundJoin);
  return pen;
}

QFont font(const QString& family, double pointPx, int weight, double letterSpacingPct) {
  QFont f(family);
  // Rounded and kept at least 1, so a size of 0.4 gives 1.
  f.setPixelSize(std::max(1, int(std::lround(pointPx))));
  f.setWeight(QFont::Weight(weight));
  f.setLetterSpacing(QFont::PercentageSpacing, letterSpacingPct);
  f.setHintingPreference(QFont::PreferNoHinting);
  return f;
}

QPainterPath centredText(const QString& text, const QFont& f, double cx, double cy) {
  QPainterPath path;
  path.addText(0, 0, f, text);
  const QRectF b = path.boundingRect();
  // Centres the ink box, not the baseline, which addText put at y = 0.
  path.translate(cx - b.center().x(), cy - b.center().y());
  return path;
}

namespace {
// Folds the index and seed into a value in [-1, 1]: low 16 bits of 0 give -1, and 65535 gives 1.
double hashUnit(int i, uint32_t seed) {
  uint32_t h = uint32_t(i) * 374761393u + seed * 668265263u;
  h = (h ^ (h >> 13)) * 1274126177u;
  h ^= h >> 16;
  return (h & 0xffff) / 32767.5 - 1.0;
}
}  // namespace

double noise1(double x, uint32_t seed, int octaves) {
  double sum = 0, amp = 1, norm = 0, freq = 1;
  for (int o = 0; o < octaves; ++o) {
    const double xf = x * freq;
    const int i = int(std::floor(xf));
    const double t = xf - i;
    const double s = (1 - std::cos(t * M_PI)) / 2;
    const double a = hashUnit(i, seed + o * 101), b = hashUnit(i + 1, seed + o * 101);
    sum += (a + (b - a) * s) * amp;
    norm += amp;
    amp *= 0.5;
    freq *= 2.1;
  }
  return sum / norm;
}

QPainterPath areaUnder(double x0, double x1, double bottom, const std::function<double(double)>& y) {
  QPainterPath path;
  path.moveTo(x0, bottom);
  // Takes a step about every 2 pt, with at least 8 steps: 0 to 375 gives 187.
  const int steps = std::max(8, int((x1 - x0) / 2));
  for (int i = 0; i <= steps; ++i) {
    const double x = x0 + (x1 - x0) * i / steps;
    path.lineTo(x, y(x));
  }
  path.lineTo(x1, bottom);
  path.closeSubpath();
  return path;
}

QPainterPath ridge(double x0, double x1, double baseY, double amp, double wavelength, uint32_t seed,
                   double bottom, const std::function<double(double)>& shape) {
  // The noise term lies in [0, 1], so the line stays between baseY - amp * shape and baseY; no
  // shape counts as 1.
  return areaUnder(x0, x1, bottom, [&](double x) {
    const double s = shape ? shape(x) : 1.0;
    const double n = 0.5 + 0.5 * noise1(x / wavelength, seed, 4);
    return baseY - amp * s * n;
  });
}

void glow(QPainter& p, QPointF c, double r, const QColor& inner, double coreStop) {
  QRadialGradient g(c, r);
  g.setColorAt(0, inner);
  // Skipped at coreStop 0 so stop 0 is set only once; at 0.5 the colour stays solid to half the
  // radius, then fades at 0.675 and 0.85.
  if (coreStop > 0) g.setColorAt(coreStop, inner);
  g.setColorAt(coreStop + (1 - coreStop) * 0.35, withAlpha(inner, inner.alphaF() * 0.45));
  g.setColorAt(coreStop + (1 - coreStop) * 0.7, withAlpha(inner, inner.alphaF() * 0.12));
  g.setColorAt(1, withAlpha(inner, 0));
  p.setPen(Qt::NoPen);
  p.setBrush(g);
  p.drawEllipse(c, r, r);
}

void verticalGradient(QPainter& p, const QRectF& r, const QList<QPair<double, QColor>>& stops) {
  QLinearGradient g(r.topLeft(), r.bottomLeft());
  for (const auto& s : stops) g.setColorAt(s.first, s.second);
  p.fillRect(r, g);
}

Registry::Registry(QString imagesDir, QString gifsDir)
    : m_images(std::move(imagesDir)), m_gifs(std::move(gifsDir)) {
  QDir().mkpath(m_images);
  QDir().mkpath(m_gifs);
}

namespace {
bool writeAtomically(const QString& path, const QByteArray& data) {
  QSaveFile f(path);
  if (!f.open(QIODevice::WriteOnly)) return false;
  f.write(data);
  // commit replaces the target only if every write succeeded, so no partial file lands.
  return f.commit();
}
}  // namespace

void Registry::png(const QString& name, const QImage& img) {
  QByteArray data;
  QBuffer buf(&data);
  buf.open(QIODevice::WriteOnly);
  // Quality 0 is the PNG writer's strongest compression.
  // Opaque pictures are stored without an alpha channel.
  bool opaque = true;
  const QImage argb = img.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < argb.height() && opaque; ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
    for (int x = 0; x < argb.width(); ++x)
      if (qAlpha(line[x]) != 255) {
        opaque = false;
        break;
      }
  }
  const QImage out = opaque ? argb.convertToFormat(QImage::Format_RGB32) : argb;
  out.save(&buf, "PNG", 0);
  const QString path = m_images + "/" + name + ".png";
  if (!writeAtomically(path, data)) m_ok = false;
  m_entries.append({name, path, img});
}

void Registry::gif(const QString& name, const QList<QImage>& frames, int delayCs,
                   const QColor& matte) {
  GifWriter w(delayCs, matte);
  for (const QImage& f : frames) w.addFrame(f);
  const QString path = m_gifs + "/" + name + ".gif";
  if (!w.save(path)) m_ok = false;
  // The sheet shows the GIF as Qt decodes it (a middle frame), which also checks the encoder.
  QImageReader reader(path);
  QImage shown;
  // Reads up to the middle frame: with 16 frames it reads frames 0 to 8 and keeps frame 8.
  for (int i = 0; i <= frames.size() / 2 && reader.canRead(); ++i) shown = reader.read();
  // A frame count that differs from what was added, or nothing decoded, marks the run failed.
  if (shown.isNull() || reader.imageCount() != frames.size()) m_ok = false;
  m_entries.append({name + ".gif", path, shown});
}

}  // namespace art
