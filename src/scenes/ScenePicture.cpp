/*
 * Turns a carousel picture into a pixmap, preferring a named resource over a file. File pixmaps
 * are cached under a key of path, modification time and size. Layer pictures go to
 * Image::screenSizedTrimmed with the resource, or else the file, as the source.
 */
#include "scenes/ScenePicture.h"

#include "platform/ui/Image.h"

#include <QDateTime>
#include <QFileInfo>
#include <QImage>
#include <QPixmapCache>

QPixmap ScenePicture::pixmap(const HomeCarouselModel::Picture& picture) {
  if (!picture.resource.isEmpty()) return platform::Image::named(picture.resource);
  if (picture.file.isEmpty()) return QPixmap();
  const QFileInfo info(picture.file);
  if (!info.isFile()) return QPixmap();
  // A file written again (a scene downloaded anew) gets a new key and is read afresh.
  const QString key = QString("scene-file:%1|%2|%3")
                          .arg(info.absoluteFilePath())
                          .arg(info.lastModified().toMSecsSinceEpoch())
                          .arg(info.size());
  QPixmap pm;
  if (QPixmapCache::find(key, &pm)) return pm;
  const QImage image(picture.file);
  // A file that fails to decode is not cached, so it is tried again on the next call.
  if (image.isNull()) return QPixmap();
  pm = QPixmap::fromImage(image);
  QPixmapCache::insert(key, pm);
  return pm;
}

platform::Image::Trimmed ScenePicture::layerPixmap(const HomeCarouselModel::Picture& picture, const QSize& points) {
  const QString source = picture.resource.isEmpty() ? picture.file : picture.resource;
  if (source.isEmpty()) return {};
  return platform::Image::screenSizedTrimmed(source, points);
}
