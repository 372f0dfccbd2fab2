#pragma once

#include <QCache>
#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>
#include <QThreadPool>

#include <functional>

namespace platform {

// Grid thumbnails by asset URL: read and scaled to the cell's pixels on a worker, kept decoded
// in a cache of bounded size, so scrolling a large album never holds every picture at once nor
// blocks the screen. Answers come on the main queue, and are dropped when `context` died.
class ThumbnailCache : public QObject {
  Q_OBJECT
public:
  static constexpr qint64 kDefaultBudgetBytes = 24 * 1024 * 1024;

  static ThumbnailCache& instance();

  // The cached picture at once when there is one (and true); otherwise false and `done` later
  // with the picture, null when the asset is gone or unreadable.
  bool request(const QString& assetUrl, const QSize& pixels, std::function<void(const QImage&)> done,
               QObject* context);
  void setBudget(qint64 bytes) { m_cache.setMaxCost(bytes); }
  qint64 cachedBytes() const { return m_cache.totalCost(); }
  void clear() { m_cache.clear(); }
  // Waits until every picture asked for is read (benchmarks and tests).
  void waitForWork() { m_pool.waitForDone(); }

private:
  ThumbnailCache();
  static QString key(const QString& url, const QSize& pixels);
  QCache<QString, QImage> m_cache;
  QThreadPool m_pool;
};

}  // namespace platform
