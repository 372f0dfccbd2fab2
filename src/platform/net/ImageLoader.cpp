/*
 * Loads pictures by URL through three layers: a mutex-guarded QCache of decoded images, a disk
 * folder of raw downloaded bytes, and the HttpClient. downloadImage answers invalid addresses and
 * memory hits on a pool worker and reads the disk file on a worker. On a disk miss, the worker
 * queues fetch back onto the loader's own thread. fetch hands the network bytes to a worker, which
 * decodes them, remembers the image, writes the bytes to disk and then completes. loadImage wraps
 * downloadImage and reposts each answer to the loader's thread, where a QPointer drops it if the
 * context is gone.
 */
#include "platform/net/ImageLoader.h"

#include "platform/foundation/Log.h"
#include "platform/net/HttpClient.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QMutexLocker>
#include <QSaveFile>
#include <QStandardPaths>

namespace platform {

namespace {
// Handed to the HttpClient as its body cap: 16 × 1024 × 1024 = 16,777,216 bytes.
constexpr qint64 kMaxPictureBytes = 16 * 1024 * 1024;
constexpr int kWorkers = 4;

// One key serves both caches: the memory cache uses it directly, and the disk cache uses its
// SHA-1.
QString keyOf(const QUrl& url) { return url.toString(QUrl::FullyEncoded); }
// Cost in KB, with a minimum of 1 so tiny images still count. For example, 100×100 ARGB32 is
// 40,000 bytes, which gives 39.
int costKb(const QImage& image) { return std::max<int>(1, int(image.sizeInBytes() / 1024)); }
}  // namespace

ImageLoader& ImageLoader::shared() {
  static ImageLoader* loader = new ImageLoader;  // lives for the process
  return *loader;
}

ImageLoader::ImageLoader(QObject* parent) : QObject(parent), m_http(new HttpClient(this)) {
  m_http->setMaxBytes(kMaxPictureBytes);
  // Pictures are public media: a media host may hand one on to another host.
  m_http->setPlainGetsFollowAnyHost(true);
  m_pool.setMaxThreadCount(kWorkers);
  // Max cost is in the same KB units as costKb, so the default of 16,384 allows about 16 MiB of
  // pixels.
  m_memory.setMaxCost(kDefaultMemoryCacheKb);
  m_diskDir = QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation)).filePath("images");
}

ImageLoader::~ImageLoader() {
  m_http->cancelAll();
  m_pool.waitForDone();
}

void ImageLoader::setMemoryCacheKb(int kb) {
  QMutexLocker lock(&m_cacheLock);
  // A negative size is clamped to 0.
  m_memory.setMaxCost(std::max(0, kb));
}

int ImageLoader::memoryCacheKb() const {
  QMutexLocker lock(&m_cacheLock);
  return int(m_memory.maxCost());
}

QImage ImageLoader::cachedImage(const QUrl& url) const {
  QMutexLocker lock(&m_cacheLock);
  // The image is copied while the lock is held, because another thread's insert may evict and
  // delete the cached object once the lock is released.
  const QImage* image = m_memory.object(keyOf(url));
  return image ? *image : QImage();
}

void ImageLoader::clearMemory() {
  QMutexLocker lock(&m_cacheLock);
  m_memory.clear();
}

void ImageLoader::waitForWorkers() { m_pool.waitForDone(); }

void ImageLoader::remember(const QUrl& url, const QImage& image) {
  QMutexLocker lock(&m_cacheLock);
  // QCache owns the new QImage from here; inserting it may evict older entries.
  m_memory.insert(keyOf(url), new QImage(image), costKb(image));
}

QString ImageLoader::diskFileFor(const QUrl& url) const {
  // An empty folder turns the disk cache off for both reading and writing.
  if (m_diskDir.isEmpty()) return QString();
  // The 40-character hex name keeps URL characters out of the file name.
  const QByteArray hash = QCryptographicHash::hash(keyOf(url).toUtf8(), QCryptographicHash::Sha1).toHex();
  return QDir(m_diskDir).filePath(QString::fromLatin1(hash));
}

QImage ImageLoader::decode(const QByteArray& bytes) {
  if (bytes.isEmpty()) return QImage();
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  reader.setAutoTransform(true);
  const QSize size = reader.size();
  // A header announcing a huge picture is refused before any pixel is allocated.
  if (!size.isValid() || qint64(size.width()) * size.height() > kMaxPixels) return QImage();
  QImage image;
  if (!reader.read(&image)) return QImage();
  return image;
}

void ImageLoader::downloadImage(const QUrl& url, Completion completion) {
  // A no-op replaces an empty completion so every path can call it unconditionally.
  if (!completion) completion = [](const QImage&, const QString&, bool) {};
  if (!url.isValid() || url.isRelative()) {
    // Even this failure is reported from a worker, never inside the call.
    m_pool.start([completion] { completion(QImage(), "invalid address", false); });
    return;
  }
  const QImage cached = cachedImage(url);
  if (!cached.isNull()) {
    m_pool.start([completion, cached] { completion(cached, QString(), true); });
    return;
  }
  // The disk cache is read on a worker; a miss comes back here for the network.
  const QString file = diskFileFor(url);
  // Workers may use `this`: the destructor waits for them.
  m_pool.start([this, url, file, completion] {
    QImage image;
    if (!file.isEmpty()) {
      QFile f(file);
      // A missing or undecodable file counts as a miss and falls through to the network.
      if (f.open(QIODevice::ReadOnly)) image = decode(f.readAll());
    }
    if (!image.isNull()) {
      // A disk hit refills the memory cache.
      remember(url, image);
      completion(image, QString(), true);
      return;
    }
    // The network fetch is started from the loader's own thread, not from this worker.
    QMetaObject::invokeMethod(
        this, [this, url, completion] { fetch(url, completion); }, Qt::QueuedConnection);
  });
}

void ImageLoader::fetch(const QUrl& url, Completion completion) {
  const QString file = diskFileFor(url);
  m_http->get(
      url, {},
      [this, url, file, completion](const QByteArray& bytes) {
        m_pool.start([this, url, file, bytes, completion] {
          const QImage image = decode(bytes);
          if (image.isNull()) {
            // Bytes that fail to decode go into neither cache.
            completion(QImage(), "not a picture", false);
            return;
          }
          remember(url, image);
          if (!file.isEmpty() && QDir().mkpath(QFileInfo(file).absolutePath())) {
            QSaveFile out(file);
            // QSaveFile replaces the file only on commit, so a short write leaves any earlier file
            // as it was.
            if (out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size()) out.commit();
          }
          completion(image, QString(), true);
        });
      },
      [this, url, completion](const HttpError& error) {
        qCWarning(lcNet).noquote() << "picture not loaded:" << HttpClient::loggableUrl(url);
        const QString why = error.description();
        // Failures are also answered on a worker, keeping the completion's thread rule.
        m_pool.start([completion, why] { completion(QImage(), why, false); });
      });
}

void ImageLoader::loadImage(const QUrl& url, QObject* context, std::function<void(const QImage&)> done) {
  QPointer<QObject> guard(context);
  downloadImage(url, [this, guard, done](const QImage& image, const QString&, bool finished) {
    // The guard is only looked at on the main thread.
    QMetaObject::invokeMethod(
        this, [guard, done, image, finished] {
          // The guard becomes null once the context is destroyed, and then done is skipped.
          if (guard && done) done(finished ? image : QImage());
        },
        Qt::QueuedConnection);
  });
}

}  // namespace platform
