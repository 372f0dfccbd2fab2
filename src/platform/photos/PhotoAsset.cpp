/*
 * Serves one library asset's file and pictures. URLs and ids convert both ways, and every read of
 * the file (size, byte ranges, scaled pictures) goes through openFile, which refuses anything but
 * a single-named regular file under the library root. Pictures are decoded already scaled and
 * turned upright, and square thumbnails are cropped from the centre, while videos get a drawn
 * poster. cachedPicture keeps one JPEG per asset and kind, and dropCachedThumbnails removes both
 * kinds.
 */
#include "platform/photos/PhotoAsset.h"

#include "platform/photos/OrientedImage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStringBuilder>
#include <QUrl>
#include <QUrlQuery>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

QString PhotoAsset::urlFor(const QString& id, const QString& ext) {
  // Built in one allocation: the album lists thousands of these.
  return QStringView(u"assets-library://asset/asset.") % ext % QStringView(u"?id=") % id % QStringView(u"&ext=") % ext;
}

QString PhotoAsset::url() const { return isValid() ? urlFor(m_id, m_ext) : QString(); }

QString PhotoAsset::idFromUrl(const QString& url) {
  const QUrl u(url);
  if (u.scheme() != "assets-library") return QString();
  const QString id = QUrlQuery(u).queryItemValue("id");
  // Ids are ours (UUID text); anything else cannot name an asset.
  for (const QChar c : id)
    if (!c.isLetterOrNumber() && c != '-') return QString();
  return id.isEmpty() ? QString() : id;
}

int PhotoAsset::orientation() const { return OrientedImage::fromExif(m_exifOrientation); }

QString PhotoAsset::uti() const {
  const auto is = [this](const char* e) { return m_ext.compare(QLatin1String(e), Qt::CaseInsensitive) == 0; };
  if (is("JPG") || is("JPEG")) return QStringLiteral("public.jpeg");
  if (is("PNG")) return QStringLiteral("public.png");
  if (is("MOV")) return QStringLiteral("com.apple.quicktime-movie");
  if (is("MP4") || is("M4V")) return QStringLiteral("public.mpeg-4");
  return isVideo() ? QStringLiteral("public.movie") : QStringLiteral("public.image");
}

bool PhotoAsset::openFile(QFile& file, QString* error) const {
  const auto refuse = [error](const QString& why) {
    if (error) *error = why;
    return false;
  };
  if (m_filePath.isEmpty() || m_root.isEmpty()) return refuse("the asset has no file");
  // Not blocking: a pipe put where a file should be must not hold the reader up.
  const int fd = ::open(QFile::encodeName(m_filePath).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return refuse("cannot read the asset: " + QString::fromLocal8Bit(std::strerror(errno)));
  // What was opened is judged, not the name: a link swapped in after a check changes nothing.
  struct stat st {};
  // The link under /proc names the file actually opened; where it cannot be read, the canonical
  // path of the name is used instead.
  QString opened = QFileInfo(QString("/proc/self/fd/%1").arg(fd)).symLinkTarget();
  if (opened.isEmpty()) opened = QFileInfo(m_filePath).canonicalFilePath();
  const QString root = QFileInfo(m_root).canonicalFilePath();
  // The appended '/' keeps sibling folders out: with root /p/Pictures, /p/Pictures2/a.jpg fails
  // the prefix test, and so does the root itself.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || root.isEmpty() || !opened.startsWith(root + '/')) {
    ::close(fd);
    return refuse("the asset is no file of the library: " + m_filePath);
  }
  // A hard link is the same file under a second name, which may well lie outside the library:
  // the library's own files have one name only.
  if (st.st_nlink != 1) {
    ::close(fd);
    return refuse("the asset's file has other names (hard links): " + m_filePath);
  }
  // On success the QFile owns the descriptor and closes it; only the failure paths close it by
  // hand.
  if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
    ::close(fd);
    return refuse("cannot read the asset: " + file.errorString());
  }
  return true;
}

qint64 PhotoAsset::size() const {
  QFile file;
  return openFile(file) ? file.size() : 0;
}

QByteArray PhotoAsset::getBytes(qint64 offset, qint64 length, QString* error) const {
  QFile file;
  if (offset < 0 || length < 0) {
    if (error) *error = "invalid range";
    return {};
  }
  if (!openFile(file, error)) return {};
  if (offset >= file.size()) return {};
  if (!file.seek(offset)) {
    if (error) *error = "cannot seek in the asset";
    return {};
  }
  // Reads stop at the end: a 1000-byte file asked for 500 bytes at offset 900 gives 100.
  QByteArray bytes = file.read(qMin(length, file.size() - offset));
  if (error) error->clear();
  return bytes;
}

QVariantMap PhotoAsset::metadata() const {
  QVariantMap m;
  m.insert("Orientation", m_exifOrientation);
  if (m_pixelSize.isValid()) {
    m.insert("PixelWidth", m_pixelSize.width());
    m.insert("PixelHeight", m_pixelSize.height());
  }
  return m;
}

QString PhotoAsset::cachePath(const QString& kind) const {
  const QString dir = QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + "/thumbnails";
  return dir + "/" + m_id + "-" + kind + ".jpg";
}

QImage PhotoAsset::cachedPicture(const QString& kind, const std::function<QImage()>& make) const {
  if (!isValid()) return {};
  const QString cached = cachePath(kind);
  QImage img(cached);
  if (!img.isNull()) return img;
  img = make();
  // A failed make() is returned uncached, so the next call tries again.
  if (img.isNull()) return img;
  QDir().mkpath(QFileInfo(cached).absolutePath());
  QSaveFile out(cached);
  // QSaveFile shows only a fully written file; a failed save still returns the picture, just
  // uncached.
  if (out.open(QIODevice::WriteOnly) && img.save(&out, "JPG", 85)) out.commit();
  return img;
}

void PhotoAsset::dropCachedThumbnails() const {
  QFile::remove(cachePath("square"));
  QFile::remove(cachePath("aspect"));
}

QImage PhotoAsset::thumbnail() const {
  const QSize side(kThumbnailSide, kThumbnailSide);
  return cachedPicture("square", [&] { return isVideo() ? videoPoster(side) : uprightScaled(side, true); });
}

QImage PhotoAsset::aspectRatioThumbnail() const {
  return cachedPicture("aspect", [&] {
    // Videos get a 16:9 poster of 300x168 (300*9/16 rounded down); photos fit a 300 square, so
    // their longer side is 300.
    return isVideo() ? videoPoster(QSize(kAspectThumbnailSide, kAspectThumbnailSide * 9 / 16))
                     : uprightScaled(QSize(kAspectThumbnailSide, kAspectThumbnailSide), false);
  });
}

QImage PhotoAsset::fullScreenImage() const {
  if (!isValid()) return {};
  // Not cached: a 750x421 poster for a video, otherwise the upright picture fitted into 750x1334.
  if (isVideo()) return videoPoster(QSize(kFullScreenWidth, kFullScreenWidth * 9 / 16));
  return uprightScaled(QSize(kFullScreenWidth, kFullScreenHeight), false);
}

// Decodes at a reduced size where the format allows it (JPEG scales while decoding), so a 12 MP
// photo never becomes a full-size bitmap just to make a thumbnail.
QImage PhotoAsset::uprightScaled(const QSize& bound, bool squareCrop) const {
  QFile file;
  if (!openFile(file)) return {};
  QImageReader reader(&file);
  reader.setAutoTransform(true);
  const QSize stored = reader.size();
  if (!stored.isValid()) return {};
  // Rotate90 is part of every quarter-turn transformation (EXIF 5 to 8), so those swap width and
  // height.
  const bool turned = reader.transformation().testFlag(QImageIOHandler::TransformationRotate90);
  const QSize upright = turned ? stored.transposed() : stored;
  // Upright 3000x4000 into a 150 square expands to 150x200 for the crop; into the 300 square it
  // fits as 225x300.
  QSize target = squareCrop ? upright.scaled(bound, Qt::KeepAspectRatioByExpanding)
                            : upright.scaled(bound, Qt::KeepAspectRatio);
  // A 100x80 picture would expand to 187x150 for the 150 square, so the target stays 100x80.
  if (target.width() > upright.width() || target.height() > upright.height()) target = upright;
  // The scaled size is given in stored orientation, transposed for a turned picture, since
  // auto-transform turns the result afterwards.
  reader.setScaledSize(turned ? target.transposed() : target);
  QImage img = reader.read();
  if (img.isNull()) return img;
  if (img.size() != target) img = img.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  if (squareCrop) {
    const int side = qMin(img.width(), img.height());
    // Centre crop: 150x200 gives side 150, cut from y = 25.
    img = img.copy((img.width() - side) / 2, (img.height() - side) / 2, side, side);
    // A small picture kept at 100x80 gives side 80 and is enlarged to the full square here.
    if (side != bound.width()) img = img.scaled(bound, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  }
  return img;
}

// No video decoder stands behind the library; a video shows as a dark frame with a play mark.
QImage PhotoAsset::videoPoster(const QSize& size) const {
  QImage img(size, QImage::Format_RGB32);
  img.fill(QColor(24, 24, 28));
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  // The play mark is a right-pointing triangle a quarter of the shorter side across, centred: for
  // 150x150, s = 37.5.
  const qreal s = qMin(size.width(), size.height()) / 4.0;
  const QPointF c(size.width() / 2.0, size.height() / 2.0);
  QPainterPath tri;
  tri.moveTo(c + QPointF(-s / 2, -s / 2));
  tri.lineTo(c + QPointF(s / 2, 0));
  tri.lineTo(c + QPointF(-s / 2, s / 2));
  tri.closeSubpath();
  p.fillPath(tri, QColor(230, 230, 230));
  return img;
}

}  // namespace platform
