/*
 * Supplies the built-in scene records, draws their pictures as PNGs on request, and reads
 * replacement records from JSON. record() gives each scene picture paths under
 * "/upload/scenes/<slug>/", and defaultPicture() accepts a path of the form
 * "scenes/<slug>/<picture>.png" whose slug matches a Look in kLooks. parse() keeps only the keys
 * listed by DevStore::sceneFields().
 */
#include "devserver/SceneCatalogue.h"

#include "devserver/DevStore.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>
#include <QRandomGenerator>
#include <QRegularExpression>

namespace devserver {

namespace {

// The colours that defaultPicture paints with for one scene; slug must equal the slug given to
// record() for that scene, or its pictures cannot be drawn.
struct Look {
  const char* slug;
  QColor top, bottom, accent;
};

const Look kLooks[] = {
    {"starry", QColor(12, 20, 60), QColor(60, 30, 110), QColor(255, 230, 150)},
    {"coast", QColor(30, 140, 200), QColor(240, 200, 150), QColor(255, 255, 255)},
};

QVariantMap record(const QString& slug, const QString& name, const QString& tip, const QString& summary,
                   const QString& code, const QString& colour) {
  const QString base = "/upload/scenes/" + slug + "/";
  QVariantMap r{
      {"light_name", name},
      {"light_source", tip},
      {"source_color", "255-255-255"},
      {"index_color", colour},
      {"light_summary", summary},
      {"summary_color", colour},
      {"light_code", code},
      {"device_type", "C"},
      {"device_version", "05"},
      {"summary_img_path", base + "summary.png"},
      {"nav_img_path", base + "nav.png"},
      {"bottom_img_path", base + "bg1.png"},
      {"middle_img", base + "bg2.png"},
      {"background_img", base + "bg3.png"},
  };
  // The side layers take the numbers after bg3: i=1 gives left_img1 → bg4.png and right_img1 →
  // bg9.png, and i=5 gives bg8.png and bg13.png, so a record names bg1 to bg13, the same range the
  // pattern in defaultPicture accepts.
  for (int i = 1; i <= 5; ++i) {
    r.insert(QString("left_img%1").arg(i), base + QString("bg%1.png").arg(3 + i));
    r.insert(QString("right_img%1").arg(i), base + QString("bg%1.png").arg(8 + i));
  }
  return r;
}

// The look's two colours blended over `rect`, from the origin towards `to`.
void fillBlend(QPainter& p, const QRect& rect, const QPointF& to, const Look& look) {
  QLinearGradient g(QPointF(0, 0), to);
  g.setColorAt(0, look.top);
  g.setColorAt(1, look.bottom);
  p.fillRect(rect, g);
}

QByteArray png(const QImage& image) {
  QByteArray out;
  QBuffer buffer(&out);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return out;
}

}  // namespace

QList<QVariantMap> SceneCatalogue::defaultScenes() {
  return {
      record("starry", "星空", "灵感来自夏夜的星空", "柔和的冷色光，像躺在草地上看星星。适合夜景和室内弱光自拍。",
             "F1071F0604500000", "255-230-150"),
      record("coast", "海岸", "灵感来自傍晚的海边", "明亮通透的暖色光，带一点海风的清爽。适合白天户外和逆光人像。",
             "F1071F0704640000", "255-255-255"),
  };
}

QByteArray SceneCatalogue::defaultPicture(const QString& relativePath) {
  // Accepts nav, summary, bg1 to bg9 and bg10 to bg13; bg0, bg14 and upper-case slugs fail the
  // match and give an empty result.
  static const QRegularExpression re("^scenes/([a-z]+)/(nav|summary|bg([1-9]|1[0-3]))\\.png$");
  const auto m = re.match(relativePath);
  if (!m.hasMatch()) return {};
  const Look* look = nullptr;
  for (const Look& l : kLooks)
    if (m.captured(1) == l.slug) look = &l;
  if (!look) return {};
  const QString which = m.captured(2);

  if (which == "nav") {
    QImage img(375, 64, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&img);
    fillBlend(p, img.rect(), QPointF(375, 0), *look);
    return png(img);
  }
  if (which == "summary") {
    QImage img(345, 200, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&img);
    fillBlend(p, img.rect(), QPointF(0, 200), *look);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(look->accent);
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(270, 60), 28, 28);
    return png(img);
  }
  // Layer pictures: layer 3 is the opaque backdrop, the others are see-through shapes drawn
  // over it; each picture is the same every time it is made.
  const int layer = m.captured(3).toInt();
  QImage img(375, 667, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  if (layer == 3) {
    fillBlend(p, img.rect(), QPointF(0, 667), *look);
  } else {
    QRandomGenerator rng(quint32(qHash(relativePath)));
    QColor c = look->accent;
    // Layers 1 and 2 get three large faint glows (radius 60 to 119, alpha 90); every other layer
    // number gets six small bright dots (radius 2 to 7, alpha 230).
    const int count = layer <= 2 ? 3 : 6;
    for (int i = 0; i < count; ++i) {
      const QPointF centre(rng.bounded(375), rng.bounded(667));
      const qreal radius = layer <= 2 ? 60 + rng.bounded(60) : 2 + rng.bounded(6);
      QRadialGradient glow(centre, radius);
      c.setAlpha(layer <= 2 ? 90 : 230);
      glow.setColorAt(0, c);
      // Each glow fades from the accent colour at its centre to fully transparent at its edge, so
      // the shapes have no hard outline.
      c.setAlpha(0);
      glow.setColorAt(1, c);
      p.setPen(Qt::NoPen);
      p.setBrush(glow);
      p.drawEllipse(centre, radius, radius);
    }
  }
  // Painting must be finished before the image is encoded, while the painter still holds the
  // image.
  p.end();
  return png(img);
}

// Reads at most 16 MiB, so a longer file is cut short and then normally fails to parse. When the
// file cannot be opened, error gets the path; when it does not parse, error gets the path followed
// by parse's reason.
QList<QVariantMap> SceneCatalogue::loadFile(const QString& path, QString* error) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) {
    if (error) *error = "cannot read " + path;
    return {};
  }
  QString why;
  const QList<QVariantMap> records = parse(f.read(16 * 1024 * 1024), &why);
  if (!why.isEmpty() && error) *error = path + " " + why;
  return records;
}

// Only a document that is not a JSON array sets *error. Entries that are not objects, values that
// are not strings, and records with a blank light_name are dropped without a message. Example: [3,
// {"light_name": "  "}] yields an empty list and no error.
QList<QVariantMap> SceneCatalogue::parse(const QByteArray& json, QString* error) {
  QJsonParseError pe;
  const QJsonDocument doc = QJsonDocument::fromJson(json, &pe);
  if (pe.error != QJsonParseError::NoError || !doc.isArray()) {
    if (error) *error = "is not a JSON array of scene records";
    return {};
  }
  QList<QVariantMap> out;
  const QStringList fields = DevStore::sceneFields();
  for (const QJsonValue& v : doc.array()) {
    if (!v.isObject()) continue;
    QVariantMap r;
    const QJsonObject o = v.toObject();
    for (const QString& k : fields)
      if (o.value(k).isString()) r.insert(k, o.value(k).toString());
    if (!r.value("light_name").toString().trimmed().isEmpty()) out.append(r);
  }
  return out;
}

}  // namespace devserver
