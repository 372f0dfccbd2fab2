#include "platform/ui/Image.h"

#include "platform/foundation/LaunchWork.h"
#include "platform/foundation/Log.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>
#include <QImageReader>
#include <QMutex>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>
#include <QSaveFile>
#include <QScreen>
#include <QSet>
#include <QStandardPaths>
#include <qdrawutil.h>

#include <algorithm>
#include <atomic>
#include <tuple>
#include <cmath>
#include <cstring>

namespace platform {

namespace {
// Our artwork's format follows from its name. Said outright, Qt reads it at once instead of
// loading every image plugin to ask each whether it knows the data.
void knownFormat(QImageReader& reader, const QString& path) {
  const QByteArray suffix = QFileInfo(path).suffix().toLower().toLatin1();
  if (suffix != "png" && suffix != "jpg" && suffix != "jpeg") return;
  reader.setFormat(suffix == "png" ? "png" : "jpeg");
  reader.setAutoDetectImageFormat(false);
}

QImage readArtwork(const QString& path);
}  // namespace

QString Image::resourcePath(const QString& name) {
  if (name.isEmpty()) return QString();
  if (name.startsWith(":/") && QFile::exists(name)) return name;
  for (const char* ext : {".png", ".jpg", ".gif"}) {
    const QString path = ":/images/" + name + ext;
    if (QFile::exists(path)) return path;
  }
  return QString();
}

bool Image::exists(const QString& name) { return !resourcePath(name).isEmpty(); }

QPixmap Image::named(const QString& name) {
  QPixmap pm;
  if (QPixmapCache::find("img:" + name, &pm)) return pm;
  const QString path = resourcePath(name);
  if (path.isEmpty()) {
    static QSet<QString> reported;
    if (!reported.contains(name)) {
      reported.insert(name);
      qCWarning(lcUi).noquote() << "no picture named" << name;
    }
    return QPixmap();
  }
  pm = QPixmap::fromImage(readArtwork(path));
  // Artwork is drawn at twice the point size, as for a phone's 2x screen.
  pm.setDevicePixelRatio(2.0);
  QPixmapCache::insert("img:" + name, pm);
  return pm;
}

QPixmap Image::resizable(const QPixmap& art, const QSize& size, const QMargins& caps) {
  if (art.isNull() || size.isEmpty()) return QPixmap();
  QPixmap out(size);
  out.fill(Qt::transparent);
  QPainter p(&out);
  qDrawBorderPixmap(&p, out.rect(), caps, art);
  return out;
}

void Image::prepareReadersInBackground() {
  static std::atomic_bool started = false;
  if (started.exchange(true)) return;
  // Opening a reader lists the plugins (without loading one); asking for the supported formats
  // would load them all.
  LaunchWork::start([] {
    QImageReader reader(":/images/nav_back.png");
    knownFormat(reader, reader.fileName());
    reader.size();
  });
}

QPixmap Image::brokenPicture(const QSize& size, const QColor& background) {
  if (size.isEmpty()) return {};
  const qreal ratio = screenPixelRatio();
  QPixmap pixmap(size * ratio);
  pixmap.setDevicePixelRatio(ratio);
  pixmap.fill(background);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  const qreal side = std::min(size.width(), size.height()) * (background.alpha() == 0 ? 0.9 : 0.45);
  const QRectF frame(QPointF((size.width() - side) / 2, (size.height() - side * 0.8) / 2), QSizeF(side, side * 0.8));
  const QColor ink(200, 200, 204);
  QPen pen(ink, std::max(1.5, side / 24));
  pen.setJoinStyle(Qt::RoundJoin);
  p.setPen(pen);
  p.drawRoundedRect(frame, side / 12, side / 12);
  // A hill and a sun inside the frame.
  QPainterPath hill;
  hill.moveTo(frame.left() + side * 0.1, frame.bottom() - side * 0.12);
  hill.lineTo(frame.left() + side * 0.38, frame.top() + side * 0.38);
  hill.lineTo(frame.left() + side * 0.58, frame.bottom() - side * 0.24);
  hill.lineTo(frame.left() + side * 0.72, frame.top() + side * 0.46);
  hill.lineTo(frame.right() - side * 0.1, frame.bottom() - side * 0.12);
  p.drawPath(hill);
  p.drawEllipse(QPointF(frame.right() - side * 0.25, frame.top() + side * 0.2), side * 0.07, side * 0.07);
  // The crack: a zigzag across the frame, cut out of the drawing.
  QPainterPath crack;
  crack.moveTo(frame.left() + side * 0.55, frame.top() - pen.widthF());
  crack.lineTo(frame.left() + side * 0.45, frame.top() + side * 0.3);
  crack.lineTo(frame.left() + side * 0.6, frame.top() + side * 0.48);
  crack.lineTo(frame.left() + side * 0.48, frame.bottom() + pen.widthF());
  p.setCompositionMode(QPainter::CompositionMode_Source);
  p.setPen(QPen(background, pen.widthF() * 2.2, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
  p.drawPath(crack);
  return pixmap;
}

qreal Image::screenPixelRatio() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? std::max<qreal>(1.0, screen->devicePixelRatio()) : 1.0;
}

qint64 Image::screenPictureBytes(const QSize& points) {
  const qreal dpr = screenPixelRatio();
  return qint64(std::ceil(points.width() * dpr)) * qint64(std::ceil(points.height() * dpr)) * 4;
}

namespace {

// Premultiplied ARGB rows, or (for pictures without transparency) RGB32 rows, which draw as a
// plain copy and let what lies beneath go unpainted.
constexpr char kRawMagic[8] = {'K', 'L', 'V', 'P', 'I', 'X', '0', '2'};
constexpr char kRawOpaqueMagic[8] = {'K', 'L', 'V', 'P', 'I', 'X', '0', 'R'};

// Pictures without an alpha channel stay opaque; the rest are premultiplied for drawing.
QImage::Format drawnFormat(const QImage& image) {
  return image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
}

QString decodedCacheFile(const QString& key) {
  const QString dir = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
  if (dir.isEmpty()) return QString();
  const QByteArray hash = QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha1).toHex();
  return QDir(dir).filePath("screen-pictures/" + QString::fromLatin1(hash));
}

// A decoded picture as stored: magic, the whole picture's size, the kept area, then the area's
// premultiplied ARGB rows.
bool readDecoded(const QString& file, Image::Trimmed* out, QImage* image) {
  QFile f(file);
  if (file.isEmpty() || !f.open(QIODevice::ReadOnly)) return false;
  QDataStream in(&f);
  char magic[8];
  qint32 w = 0, h = 0, x = 0, y = 0, aw = 0, ah = 0;
  if (in.readRawData(magic, 8) != 8) return false;
  const bool opaque = memcmp(magic, kRawOpaqueMagic, 8) == 0;
  if (!opaque && memcmp(magic, kRawMagic, 8) != 0) return false;
  in >> w >> h >> x >> y >> aw >> ah;
  const QRect area(x, y, aw, ah);
  if (in.status() != QDataStream::Ok || w <= 0 || h <= 0 || qint64(w) * h > 4096 * 4096 || aw < 0 || ah < 0 ||
      (!area.isEmpty() && !QRect(0, 0, w, h).contains(area)))
    return false;
  *image = area.isEmpty() ? QImage() : QImage(aw, ah, opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied);
  const qsizetype bytes = qsizetype(aw) * 4;
  for (int row = 0; row < ah; ++row) {
    if (in.readRawData(reinterpret_cast<char*>(image->scanLine(row)), int(bytes)) != bytes) return false;
  }
  out->area = area;
  out->size = QSize(w, h);
  return true;
}

void writeDecoded(const QString& file, const QImage& image, const QRect& area, const QSize& size) {
  if (file.isEmpty() || !QDir().mkpath(QFileInfo(file).absolutePath())) return;
  QSaveFile f(file);
  if (!f.open(QIODevice::WriteOnly)) return;
  QDataStream out(&f);
  out.writeRawData(image.format() == QImage::Format_RGB32 ? kRawOpaqueMagic : kRawMagic, 8);
  out << qint32(size.width()) << qint32(size.height()) << qint32(area.x()) << qint32(area.y()) << qint32(area.width())
      << qint32(area.height());
  for (int y = 0; y < image.height(); ++y)
    out.writeRawData(reinterpret_cast<const char*>(image.constScanLine(y)), int(image.width() * 4));
  f.commit();
}

// Artwork the size of a bar or larger: decoding its PNG again costs a millisecond or more at
// each start, so it is read back decoded from the cache folder (whole, at its own size).
constexpr qint64 kDecodedArtworkPixels = 64 * 1024;

QImage readArtwork(const QString& path) {
  QImageReader reader(path);
  knownFormat(reader, path);
  const QSize size = reader.size();
  if (!size.isValid() || qint64(size.width()) * size.height() < kDecodedArtworkPixels) return reader.read();
  const QFileInfo info(path);
  const QString cacheFile = decodedCacheFile(
      QString("artwork:%1|%2|%3").arg(path).arg(info.lastModified().toMSecsSinceEpoch()).arg(info.size()));
  Image::Trimmed stored;
  QImage image;
  if (readDecoded(cacheFile, &stored, &image) && stored.size == size && stored.area == QRect(QPoint(0, 0), size))
    return image;
  image = reader.read();
  if (image.isNull()) return image;
  image.convertTo(drawnFormat(image));
  writeDecoded(cacheFile, image, image.rect(), image.size());
  return image;
}

// The smallest rectangle holding every pixel that is not fully transparent; empty when none is.
QRect visibleArea(const QImage& image) {
  if (!image.hasAlphaChannel()) return image.rect();
  int left = image.width(), right = -1, top = image.height(), bottom = -1;
  for (int y = 0; y < image.height(); ++y) {
    const QRgb* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    int first = -1, last = -1;
    for (int x = 0; x < image.width(); ++x) {
      if (qAlpha(row[x]) == 0) continue;
      if (first < 0) first = x;
      last = x;
    }
    if (first < 0) continue;
    left = std::min(left, first);
    right = std::max(right, last);
    top = std::min(top, y);
    bottom = y;
  }
  return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

// A picture for the screen: its file and the key of its decoded form. Empty when nothing is there.
struct ScreenPicture {
  QString path;
  QString key;
};

ScreenPicture screenPicture(const QString& nameOrPath, const QSize& points, qreal dpr, bool trim) {
  const QString path =
      nameOrPath.startsWith(":/") || QFileInfo(nameOrPath).isAbsolute() ? nameOrPath : Image::resourcePath(nameOrPath);
  if (path.isEmpty() || points.isEmpty()) return {};
  const QFileInfo info(path);
  if (!info.exists()) return {};
  // A file written again, or a resource of another build, gets a key of its own.
  return {path, QString("screen:%1|%2|%3|%4x%5@%6|%7")
                    .arg(path)
                    .arg(info.lastModified().toMSecsSinceEpoch())
                    .arg(info.size())
                    .arg(points.width())
                    .arg(points.height())
                    .arg(dpr)
                    .arg(trim ? "trim" : "whole")};
}

// Decoded pictures read ahead on a worker thread, by key, until a screen takes them.
struct Prefetched {
  QImage image;
  Image::Trimmed placement;
};
QMutex& prefetchMutex() {
  static QMutex mutex;
  return mutex;
}
QHash<QString, Prefetched>& prefetched() {
  static QHash<QString, Prefetched> pictures;
  return pictures;
}

bool takePrefetched(const QString& key, Image::Trimmed* out, QImage* image) {
  QMutexLocker lock(&prefetchMutex());
  auto it = prefetched().find(key);
  if (it == prefetched().end()) return false;
  *image = std::move(it->image);
  out->area = it->placement.area;
  out->size = it->placement.size;
  prefetched().erase(it);
  return true;
}

// The decoded picture for the screen, trimmed or whole, from the caches when they have it.
Image::Trimmed decodeForScreen(const QString& nameOrPath, const QSize& points, bool trim) {
  Image::Trimmed result;
  const qreal dpr = Image::screenPixelRatio();
  const auto [path, key] = screenPicture(nameOrPath, points, dpr, trim);
  if (path.isEmpty()) return result;
  // Where the kept part lies, for pictures the pixmap cache still holds.
  static QHash<QString, std::pair<QRect, QSize>> placements;
  if (QPixmapCache::find(key, &result.pixmap) && placements.contains(key)) {
    std::tie(result.area, result.size) = placements.value(key);
    return result;
  }
  const QString cacheFile = decodedCacheFile(key);
  QImage image;
  if (!takePrefetched(key, &result, &image) && !readDecoded(cacheFile, &result, &image)) {
    QImageReader reader(path);
    knownFormat(reader, path);
    const QSize source = reader.size();
    if (!source.isValid()) return {};
    const double scale = std::max(points.width() * dpr / source.width(), points.height() * dpr / source.height());
    if (scale < 1.0) reader.setScaledSize((QSizeF(source) * scale).toSize().expandedTo(QSize(1, 1)));
    QImage whole = reader.read();
    if (whole.isNull()) return {};
    whole.convertTo(drawnFormat(whole));
    result.size = whole.size();
    result.area = trim ? visibleArea(whole) : whole.rect();
    if (result.area.isEmpty()) {
      image = QImage();
    } else {
      image = result.area == whole.rect() ? std::move(whole) : whole.copy(result.area);
    }
    writeDecoded(cacheFile, image, result.area, result.size);
  }
  if (!image.isNull()) {
    result.pixmap = QPixmap::fromImage(std::move(image));
    result.pixmap.setDevicePixelRatio(dpr);
  }
  placements.insert(key, {result.area, result.size});
  QPixmapCache::insert(key, result.pixmap);
  return result;
}

}  // namespace

void Image::prefetchScreenSized(const QStringList& namesOrPaths, const QSize& points, bool trimmed) {
  const qreal dpr = screenPixelRatio();
  LaunchWork::start([namesOrPaths, points, dpr, trimmed] {
    for (const QString& nameOrPath : namesOrPaths) {
      const ScreenPicture picture = screenPicture(nameOrPath, points, dpr, trimmed);
      if (picture.path.isEmpty()) continue;
      {
        QMutexLocker lock(&prefetchMutex());
        if (prefetched().contains(picture.key)) continue;
      }
      Prefetched read;
      if (!readDecoded(decodedCacheFile(picture.key), &read.placement, &read.image)) continue;
      QMutexLocker lock(&prefetchMutex());
      prefetched().insert(picture.key, std::move(read));
    }
  });
}

void Image::dropPrefetched() {
  QMutexLocker lock(&prefetchMutex());
  prefetched().clear();
}

QPixmap Image::screenSized(const QString& nameOrPath, const QSize& points) {
  return decodeForScreen(nameOrPath, points, false).pixmap;
}

Image::Trimmed Image::screenSizedTrimmed(const QString& nameOrPath, const QSize& points) {
  return decodeForScreen(nameOrPath, points, true);
}

}  // namespace platform
