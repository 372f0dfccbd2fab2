#pragma once

#include <QDateTime>
#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <functional>

class QFile;

namespace platform {

// One photo or video of the photo library, as read from its index: a value that can travel
// between threads. The picture and byte readers work on the file alone, so they may run on any
// thread; thumbnails are cached on disk the first time they are asked for.
class PhotoAsset {
public:
  static inline const QString kTypePhoto = QStringLiteral("ALAssetTypePhoto");
  static inline const QString kTypeVideo = QStringLiteral("ALAssetTypeVideo");
  // Side of the square thumbnail and the longer side of the aspect-ratio one, in pixels.
  static constexpr int kThumbnailSide = 150;
  static constexpr int kAspectThumbnailSide = 300;
  // The full-screen image fits the phone screen's pixels.
  static constexpr int kFullScreenWidth = 750;
  static constexpr int kFullScreenHeight = 1334;

  PhotoAsset() = default;

  bool isValid() const { return !m_id.isEmpty(); }
  QString id() const { return m_id; }
  // "assets-library://asset/asset.JPG?id=<id>&ext=JPG"
  QString url() const;
  QString type() const { return m_type; }
  bool isVideo() const { return m_type == kTypeVideo; }
  QString ext() const { return m_ext; }
  // The creation instant, in UTC (readers convert to local time when they need the day).
  QDateTime date() const { return m_date; }
  // Seconds for a video whose length is known; invalid otherwise.
  QVariant duration() const { return m_duration; }
  // EXIF orientation of the stored picture (1 upright … 8); 1 for videos.
  int exifOrientation() const { return m_exifOrientation; }
  // The same as an image orientation flag: up 0, down 1, left 2, right 3, mirrored 4–7.
  int orientation() const;
  // Pixel size as stored (before the orientation is applied); empty when unknown.
  QSize pixelSize() const { return m_pixelSize; }
  QString filePath() const { return m_filePath; }
  // Opens the file for reading when it is a regular file inside the library's folder once every
  // link is followed, with no other name (no hard link); a row or a link pointing elsewhere
  // reads nothing (`error` says why).
  bool openFile(QFile& file, QString* error = nullptr) const;
  // "public.jpeg", "public.png", "com.apple.quicktime-movie", "public.mpeg-4" …
  QString uti() const;
  QStringList representations() const { return {uti()}; }
  // The file's size; 0 when it cannot be read.
  qint64 size() const;

  // A square crop of the upright picture, kThumbnailSide on each side.
  QImage thumbnail() const;
  // The upright picture scaled so its longer side is kAspectThumbnailSide.
  QImage aspectRatioThumbnail() const;
  // The upright picture scaled to fit the screen; never larger than the picture.
  QImage fullScreenImage() const;
  // Up to `length` bytes of the file from `offset`; empty at the end or on error (`error` says).
  QByteArray getBytes(qint64 offset, qint64 length, QString* error = nullptr) const;
  // The picture's metadata the app reads: "Orientation" (EXIF), "PixelWidth", "PixelHeight".
  QVariantMap metadata() const;

  // The id in an asset URL, or a null string when the text is no asset URL of ours.
  static QString idFromUrl(const QString& url);
  static QString urlFor(const QString& id, const QString& ext);

private:
  friend class PhotoLibrary;
  QImage uprightScaled(const QSize& bound, bool squareCrop) const;
  QImage videoPoster(const QSize& size) const;
  QString cachePath(const QString& kind) const;
  // The thumbnail of that kind from the disk cache, made by `make` and cached when missing.
  QImage cachedPicture(const QString& kind, const std::function<QImage()>& make) const;
  void dropCachedThumbnails() const;

  QString m_id;
  QString m_type;
  QString m_ext;
  QDateTime m_date;
  QVariant m_duration;
  int m_exifOrientation = 1;
  QSize m_pixelSize;
  QString m_filePath;
  QString m_root;  // the library's folder, which the file must not leave
};

}  // namespace platform
