#pragma once

// Shared drawing kit of the artwork generator: the app's colours, a point-based canvas rendered
// at 2x, seeded randomness (so every run writes the same bytes), and the registry that saves
// each picture and remembers it for the contact sheet.

#include <QColor>
#include <QFont>
#include <QImage>
#include <QList>
#include <QPainter>
#include <QPainterPath>
#include <QString>

#include <cstdint>
#include <functional>

namespace art {

// Pictures are designed in points for a 375 x 667 screen and rendered at this pixel density.
constexpr double kScale = 2.0;
constexpr double kScreenW = 375.0;
constexpr double kScreenH = 667.0;

// The app chrome: dark navy with teal light, white line icons; pink and amber only as accents.
namespace col {
const QColor navyDeep(7, 16, 33);
const QColor navy(11, 26, 46);
const QColor navyMid(18, 41, 74);
const QColor navyLight(30, 62, 102);
const QColor teal(38, 208, 196);
const QColor tealDark(14, 140, 138);
const QColor tealGlow(120, 240, 228);
const QColor pink(242, 54, 117);
const QColor pinkLink(238, 35, 105);
const QColor amber(254, 184, 11);
const QColor white(255, 255, 255);
}  // namespace col

QColor withAlpha(QColor c, double a);
QColor mix(const QColor& a, const QColor& b, double t);

// Deterministic xorshift generator; the same seed always gives the same picture. Take at most
// one draw per call's arguments: their order is unspecified and compilers differ. Where a
// picture needs several, they are named locals in the order the committed pictures used.
class Rng {
public:
  explicit Rng(uint32_t seed) : m_s(seed ? seed : 0x9e3779b9u) {}
  double next();                       // [0, 1)
  double range(double lo, double hi);  // [lo, hi)
private:
  uint32_t m_s;
};

// A transparent ARGB canvas of w x h points (pixels = points x kScale).
QImage canvas(double wPt, double hPt);
// A painter in point coordinates with antialiasing on.
void beginPoints(QPainter& p, QImage& img);

// A w x h point canvas painted by `f(painter)`.
template <typename F>
QImage draw(double w, double h, F&& f) {
  QImage img = canvas(w, h);
  QPainter p;
  beginPoints(p, img);
  f(p);
  p.end();
  return img;
}

QPen linePen(const QColor& c, double widthPt);
QFont font(const QString& family, double pointPx, int weight, double letterSpacingPct = 100.0);
// Text outline with its ink box centred on (cx, cy).
QPainterPath centredText(const QString& text, const QFont& f, double cx, double cy);

// Smooth 1D value noise in [-1, 1] summed over octaves.
double noise1(double x, uint32_t seed, int octaves = 3);
// Closed shape between the line y(x) over [x0, x1] (sampled every 2 pt) and bottom.
QPainterPath areaUnder(double x0, double x1, double bottom, const std::function<double(double)>& y);
// Closed shape under a ridge line y(x) = baseY - amp * shape(x) * (0.5 + 0.5 noise), down to bottom.
QPainterPath ridge(double x0, double x1, double baseY, double amp, double wavelength, uint32_t seed,
                   double bottom, const std::function<double(double)>& shape = nullptr);

// Soft round glow: a radial gradient from c at the centre to transparent at r.
void glow(QPainter& p, QPointF c, double r, const QColor& inner, double coreStop = 0.0);
void verticalGradient(QPainter& p, const QRectF& r, const QList<QPair<double, QColor>>& stops);

// Everything the program writes, in order, for the contact sheet.
struct Entry {
  QString name;  // resource name without extension
  QString file;  // path written
  QImage preview;
};

class Registry {
public:
  Registry(QString imagesDir, QString gifsDir);
  void png(const QString& name, const QImage& img);
  void gif(const QString& name, const QList<QImage>& frames, int delayCs, const QColor& matte);
  const QList<Entry>& entries() const { return m_entries; }
  bool ok() const { return m_ok; }

private:
  QString m_images;
  QString m_gifs;
  QList<Entry> m_entries;
  bool m_ok = true;
};

// The picture families, each writing its pictures into the registry.
void makeChrome(Registry& r);
void makeHome(Registry& r);
void makeScenes(Registry& r);
void makeDevice(Registry& r);
void makeMedia(Registry& r);
void makeAnimations(Registry& r);
void makeExtras(Registry& r);

// Shared glyphs, in point coordinates.
void drawOrbixProduct(QPainter& p, QPointF centre, double size, bool lit);
void drawTesmaProduct(QPainter& p, QPointF centre, double size, bool lit);
void drawBluetoothRune(QPainter& p, QPointF centre, double h, const QPen& pen);
void drawWordmark(QPainter& p, const QString& word, const QRectF& box, const QColor& c,
                  int glyph);  // glyph: 0 none, 1 ring (ORBIX/KELVOR), 2 mirror (TESMA), 3 wifi

// Renders scene n (1..5) as its eleven layers (index 0 = layer 1), 375 x 667 pt each.
QList<QImage> sceneLayers(int n);
// The top strip of scene n for its navigation bar (375 x 64 pt).
QImage sceneNavBar(int n);

}  // namespace art
