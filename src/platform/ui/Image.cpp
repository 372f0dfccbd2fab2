#include "platform/ui/Image.h"

#include "platform/foundation/Log.h"

#include <QFile>
#include <QPainter>
#include <qdrawutil.h>
#include <QPixmapCache>
#include <QSet>

namespace platform {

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
  pm.load(path);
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

}  // namespace platform
