#include "platform/photos/ThumbnailCache.h"

#include "platform/foundation/Scheduler.h"
#include "platform/photos/PhotoLibrary.h"

#include <QCoreApplication>
#include <QPointer>

namespace platform {

ThumbnailCache& ThumbnailCache::instance() {
  static ThumbnailCache* cache = new ThumbnailCache;
  return *cache;
}

ThumbnailCache::ThumbnailCache() {
  m_cache.setMaxCost(kDefaultBudgetBytes);
  m_pool.setMaxThreadCount(2);
  // No picture may still be read while the application and the library go away.
  qAddPostRoutine([] { instance().m_pool.waitForDone(); });
}

QString ThumbnailCache::key(const QString& url, const QSize& pixels) {
  return QString("%1|%2x%3").arg(url).arg(pixels.width()).arg(pixels.height());
}

bool ThumbnailCache::request(const QString& assetUrl, const QSize& pixels, std::function<void(const QImage&)> done,
                             QObject* context) {
  const QString k = key(assetUrl, pixels);
  if (const QImage* hit = m_cache.object(k)) {
    if (done) done(*hit);
    return true;
  }
  QPointer<QObject> guard(context);
  const bool guarded = context != nullptr;
  m_pool.start([this, assetUrl, pixels, k, done = std::move(done), guard, guarded] {
    QImage picture;
    if (const auto asset = PhotoLibrary::instance().assetForUrl(assetUrl)) {
      // The square thumbnail is the centre of the upright picture, as an aspect-fill cell shows it.
      picture = asset->thumbnail();
      if (!picture.isNull() && !pixels.isEmpty() && picture.size() != pixels)
        picture = picture.scaled(pixels, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    }
    Scheduler::instance().post([this, k, read = picture, done, guard, guarded] {
      // The kept picture is copied on the main thread: its pixels then come from the main
      // thread's heap, where an evicted picture's place is taken by the next one. Kept where the
      // reader allocated them, they would pin memory in the readers' own heaps, which the C
      // library hardly ever gives back.
      const QImage picture = read.copy();
      if (!picture.isNull()) m_cache.insert(k, new QImage(picture), picture.sizeInBytes());
      if (guarded && !guard) return;
      if (done) done(picture);
    });
  });
  return false;
}

}  // namespace platform
