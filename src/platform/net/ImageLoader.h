#pragma once

#include <QCache>
#include <QImage>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QThreadPool>
#include <QUrl>

#include <functional>

namespace platform {

class HttpClient;

// Pictures by URL, with a memory cache (decoded images, bounded by their bytes) and a disk
// cache (the downloaded bytes, one file per URL under the cache folder). Bytes from the network
// are untrusted: they are decoded off the main thread with a size limit, and only a picture that
// decodes whole counts as finished.
//
// downloadImage's completion runs on one of the loader's worker threads, never on the main
// thread and never inside the call; loadImage hops to the main thread for screens.
class ImageLoader : public QObject {
  Q_OBJECT
public:
  // `image` is null on failure; `error` says why (empty on success); `finished` is true when
  // the whole picture arrived and decoded.
  using Completion = std::function<void(const QImage& image, const QString& error, bool finished)>;

  static constexpr int kDefaultMemoryCacheKb = 16 * 1024;
  static constexpr int kMaxPixels = 4096 * 4096;

  // The loader of the app (made on first use, on the main thread).
  static ImageLoader& shared();

  explicit ImageLoader(QObject* parent = nullptr);
  ~ImageLoader() override;

  // Folder of the disk cache; by default "images" under the app's cache folder.
  void setDiskCacheDirectory(const QString& path) { m_diskDir = path; }
  QString diskCacheDirectory() const { return m_diskDir; }
  void setMemoryCacheKb(int kb);
  int memoryCacheKb() const;

  // Fetches `url` (memory, then disk, then the network); `completion` runs on a worker thread.
  // Call from the main thread.
  void downloadImage(const QUrl& url, Completion completion);
  // The same, answered on the main thread while `context` lives.
  void loadImage(const QUrl& url, QObject* context, std::function<void(const QImage& image)> done);

  // The decoded picture, if the memory cache holds it.
  QImage cachedImage(const QUrl& url) const;
  void clearMemory();
  // Waits until no decode or cache read is running (tests and shut-down).
  void waitForWorkers();

  // Decodes untrusted bytes: null for anything that is not a whole picture within kMaxPixels.
  static QImage decode(const QByteArray& bytes);

private:
  QString diskFileFor(const QUrl& url) const;
  void remember(const QUrl& url, const QImage& image);
  void fetch(const QUrl& url, Completion completion);

  HttpClient* m_http;
  QThreadPool m_pool;
  QString m_diskDir;
  mutable QMutex m_cacheLock;
  QCache<QString, QImage> m_memory;
};

}  // namespace platform
