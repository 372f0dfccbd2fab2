#include "media/TesmaDownLoadManager.h"

#include "app/NetworkManager.h"
#include "common/Helpers.h"
#include "platform/foundation/Config.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Scheduler.h"
#include "platform/net/FileDownloader.h"
#include "platform/net/ImageLoader.h"
#include "platform/photos/PhotoLibrary.h"

#include <QDir>
#include <QFile>

#include <memory>

using platform::PhotoLibrary;
using platform::Scheduler;

TesmaDownLoadManager& TesmaDownLoadManager::shareInstace() {
  static TesmaDownLoadManager* m = new TesmaDownLoadManager;
  return *m;
}

TesmaDownLoadManager::TesmaDownLoadManager()
    : m_imgDownloader(&platform::ImageLoader::shared()),
      m_files(new platform::FileDownloader(this)),
      m_limiter(kMaxDownloadsAtOnce, this) {}

QString TesmaDownLoadManager::imageDownloadBase() {
  return platform::Config::value("cloud.image.download_base", "http://127.0.0.1:8766/image/");
}

QString TesmaDownLoadManager::videoDownloadBase() {
  return platform::Config::value("cloud.video.download_base", "http://127.0.0.1:8766/video/tesma/");
}

QUrl TesmaDownLoadManager::itemUrl(const QString& base, const QString& path) {
  const QUrl root(base);
  const QUrl url = QUrl(base + path).adjusted(QUrl::NormalizePathSegments);
  // The server's path only ever names something under the store's address.
  if (path.isEmpty() || !root.isValid() || !url.isValid() || url.scheme() != root.scheme() ||
      url.host() != root.host() || url.port() != root.port() || !url.path().startsWith(root.path()) ||
      url.path() == root.path())
    return QUrl();
  return url;
}

void TesmaDownLoadManager::downLoadImagesWithTimeStamp(qint64 timeStamp, std::function<void()> complete) {
  auto left = std::make_shared<int>(2);
  auto oneDone = [left, complete] {
    if (--*left == 0 && complete) complete();
  };
  requestNewestImageFromServeViaTime(timeStamp, [this, oneDone](const std::optional<QVariantList>& items) {
    listed(items, imageDownloadBase(), "img_path", false);
    oneDone();
  });
  requestNewestVideoFromServeViaTime(timeStamp, [this, oneDone](const std::optional<QVariantList>& items) {
    listed(items, videoDownloadBase(), "video_path", true);
    oneDone();
  });
}

void TesmaDownLoadManager::listed(const std::optional<QVariantList>& items, const QString& base, const QString& key,
                                  bool video) {
  if (!items) return;
  for (const QVariant& item : *items) {
    const QString path = item.toMap().value(key).toString();
    const QUrl url = itemUrl(base, path);
    if (url.isEmpty()) {
      qCWarning(lcMedia).noquote() << "TesmaDownLoadManager: skipped an item whose path leaves the store:" << path.left(200);
      continue;
    }
    video ? downLoadVideoWithPath(url) : downLoadImagesWithPath(url);
  }
}

void TesmaDownLoadManager::requestList(const QString& path, qint64 timeStamp,
                                       std::function<void(const std::optional<QVariantList>&)> complete) {
  NetworkManager::shareInstance().postURL(
      path, {{"update_time", timeStamp}},
      [complete](const QVariantMap& reply) {
        bool numeric = false;
        const int code = reply.value("code").toInt(&numeric);
        // A refused list is that kind skipped; the run still counts it as answered.
        complete(numeric && code == 1 ? std::optional<QVariantList>(reply.value("data").toList()) : std::optional<QVariantList>());
      },
      [complete](const platform::HttpError&) { complete(std::nullopt); }, this);
}

void TesmaDownLoadManager::requestNewestImageFromServeViaTime(qint64 timeStamp,
                                                              std::function<void(const std::optional<QVariantList>&)> complete) {
  requestList("/app/mirror/mirror_img", timeStamp, std::move(complete));
}

void TesmaDownLoadManager::requestNewestVideoFromServeViaTime(qint64 timeStamp,
                                                              std::function<void(const std::optional<QVariantList>&)> complete) {
  requestList("/app/mirror/mirror_video", timeStamp, std::move(complete));
}

void TesmaDownLoadManager::downLoadImagesWithPath(const QUrl& url) {
  m_limiter.enqueue([this, url](std::function<void()> done) {
    m_imgDownloader->downloadImage(url, [this, url, done](const QImage& image, const QString& error, bool finished) {
      // The loader answers on a worker; the album is asked from the main thread.
      Scheduler::instance().post([this, url, done, image, error, finished] {
        if (image.isNull() || !finished) {
          done();
          return emit itemEnded(url, false, error.isEmpty() ? QString("no picture") : error);
        }
        saveDownloadImagesToAlbum(image, [this, url, done](bool saved, const QString& err) {
          done();
          emit itemEnded(url, saved, err);
        });
      }, this);
    });
  });
}

void TesmaDownLoadManager::saveDownloadImagesToAlbum(const QImage& image, Saved done) {
  const QString album = Helpers::returnAlbumNameWithUid();
  if (album.isEmpty() || image.isNull()) {
    if (done) done(false, album.isEmpty() ? "nobody is signed in" : "no picture");
    return;
  }
  PhotoLibrary::instance().saveImage(image, 1, album, [done](const QString& assetUrl, const QString& err) {
    if (assetUrl.isEmpty()) qCWarning(lcMedia).noquote() << "下载失败的相簿错误-->>" + err;
    if (done) done(!assetUrl.isEmpty(), err);
  }, this);
}

void TesmaDownLoadManager::downLoadVideoWithPath(const QUrl& url) {
  m_limiter.enqueue([this, url](std::function<void()> done) {
    m_files->download(url, [this, url, done](const QString& filePath, const QString& error) {
      if (filePath.isEmpty()) {
        // Nothing arrived: there is nothing to save.
        done();
        return emit itemEnded(url, false, error);
      }
      qCInfo(lcMedia).noquote() << "File downloaded to: " + filePath;
      saveVideoToAlbum(filePath, [this, url, done](bool saved, const QString& err) {
        done();
        emit itemEnded(url, saved, err);
      });
    });
  });
}

void TesmaDownLoadManager::saveVideoToAlbum(const QString& filePath, Saved done) {
  const QString album = Helpers::returnAlbumNameWithUid();
  if (album.isEmpty()) {
    if (done) done(false, "nobody is signed in");
    return;
  }
  PhotoLibrary::instance().saveVideo(filePath, album, [filePath, done](const QString& assetUrl, const QString& err) {
    if (assetUrl.isEmpty()) qCWarning(lcMedia).noquote() << err;
    else if (QFile::exists(filePath)) QFile::remove(filePath);
    if (done) done(!assetUrl.isEmpty(), err);
  }, this);
}
