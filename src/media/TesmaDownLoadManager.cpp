#include "media/TesmaDownLoadManager.h"

#include "app/NetworkManager.h"
#include "common/Helpers.h"
#include "media/PhotoManager.h"
#include "platform/foundation/Config.h"
#include "platform/foundation/CrashPoint.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Scheduler.h"
#include "platform/foundation/ScratchFolder.h"
#include "platform/net/FileDownloader.h"
#include "platform/net/ImageLoader.h"
#include "platform/photos/PhotoLibrary.h"

#include <QDir>
#include <QFile>

#include <memory>
#include <utility>

using platform::PhotoLibrary;
using platform::Scheduler;

TesmaDownLoadManager& TesmaDownLoadManager::shareInstace() {
  static TesmaDownLoadManager* m = new TesmaDownLoadManager;
  return *m;
}

TesmaDownLoadManager::TesmaDownLoadManager()
    : m_imgDownloader(&platform::ImageLoader::shared()),
      m_files(new platform::FileDownloader(this)),
      m_scratch(std::make_unique<platform::ScratchFolder>(scratchParent())),
      m_limiter(kMaxDownloadsAtOnce, this) {
  if (!m_scratch->path().isEmpty())
    m_files->setDestinationDirectory(m_scratch->path());
  else
    qCWarning(lcMedia).noquote() << "TesmaDownLoadManager:" << m_scratch->error();
}

TesmaDownLoadManager::~TesmaDownLoadManager() = default;

QString TesmaDownLoadManager::scratchParent() { return QDir(QDir::tempPath()).filePath("kelvor-downloads"); }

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
  platform::ScratchFolder::clearStale(scratchParent());
  m_listsOut += 2;
  auto left = std::make_shared<int>(2);
  auto oneDone = [this, left, complete](const char* what, const QString& error) {
    if (!error.isEmpty()) m_runErrors << QString("the %1 list: %2").arg(what, error);
    m_listsOut = qMax(0, m_listsOut - 1);
    if (--*left == 0 && complete) complete();
    endRunIfIdle();
  };
  requestList("/app/mirror/mirror_img", timeStamp, [this, oneDone](const std::optional<QVariantList>& items, const QString& error) {
    listed(items, imageDownloadBase(), "img_path", false);
    oneDone("photo", error);
  });
  requestList("/app/mirror/mirror_video", timeStamp, [this, oneDone](const std::optional<QVariantList>& items, const QString& error) {
    listed(items, videoDownloadBase(), "video_path", true);
    oneDone("video", error);
  });
}

void TesmaDownLoadManager::endRunIfIdle() {
  if (m_listsOut > 0 || m_itemsOut > 0) return;
  const QStringList errors = std::exchange(m_runErrors, QStringList());
  emit runEnded(errors.join("; "));
}

void TesmaDownLoadManager::listed(const std::optional<QVariantList>& items, const QString& base, const QString& key,
                                  bool video) {
  if (!items) return;
  const QHash<QString, QString> uploaded = PhotoManager::shareInstance().uploadedAssetsById();
  for (const QVariant& item : *items) {
    const QString path = item.toMap().value(key).toString();
    const QUrl url = itemUrl(base, path);
    if (url.isEmpty()) {
      qCWarning(lcMedia).noquote() << "TesmaDownLoadManager: skipped an item whose path leaves the store:" << path.left(200);
      continue;
    }
    if (m_cloudNames.contains(url)) continue;  // under way in this run
    // An upload is named in the cloud by its asset's id, a video's with ".mov" behind it.
    QString name = QUrl(path).fileName();
    if (video && name.endsWith(".mov", Qt::CaseInsensitive)) name.chop(4);
    const QString cloudName = key + ':' + path;
    QString assetId, hereAs;
    switch (PhotoManager::shareInstance().claimDownload(cloudName, uploaded.value(name), &assetId, &hereAs)) {
      case PhotoManager::Claim::Here:
        qCInfo(lcMedia).noquote() << "TesmaDownLoadManager: already here:" << path.left(200);
        continue;
      case PhotoManager::Claim::Busy:
        qCInfo(lcMedia).noquote() << "TesmaDownLoadManager: another program is saving" << path.left(200);
        continue;
      case PhotoManager::Claim::Failed:
        ++m_itemsOut;
        emit itemEnded(url, false, "cannot note the download in the records");
        continue;
      case PhotoManager::Claim::Fetch:
        break;
    }
    platform::CrashPoint::reach("download.claimed");
    m_cloudNames.insert(url, cloudName);
    m_assetIds.insert(url, assetId);
    video ? downLoadVideoWithPath(url) : downLoadImagesWithPath(url);
  }
}

void TesmaDownLoadManager::requestList(const QString& path, qint64 timeStamp, Listed complete) {
  NetworkManager::shareInstance().postURL(
      path, {{"update_time", timeStamp}},
      [complete](const QVariantMap& reply) {
        bool numeric = false;
        const int code = reply.value("code").toInt(&numeric);
        // A refused list is that kind skipped; the run still counts it as answered.
        if (numeric && code == 1) return complete(reply.value("data").toList(), QString());
        complete(std::nullopt, "refused: " + reply.value("msg").toString().left(200));
      },
      [complete](const platform::HttpError& error) { complete(std::nullopt, error.description()); }, this,
      [complete](bool answered) {
        if (!answered) complete(std::nullopt, "the reply was dropped (the session expired, or it carried no session state)");
      });
}

void TesmaDownLoadManager::requestNewestImageFromServeViaTime(qint64 timeStamp,
                                                              std::function<void(const std::optional<QVariantList>&)> complete) {
  requestList("/app/mirror/mirror_img", timeStamp, [complete](const std::optional<QVariantList>& items, const QString&) {
    if (complete) complete(items);
  });
}

void TesmaDownLoadManager::requestNewestVideoFromServeViaTime(qint64 timeStamp,
                                                              std::function<void(const std::optional<QVariantList>&)> complete) {
  requestList("/app/mirror/mirror_video", timeStamp, [complete](const std::optional<QVariantList>& items, const QString&) {
    if (complete) complete(items);
  });
}

void TesmaDownLoadManager::itemSaved(const QUrl& url, const QString& assetUrl, const QString& error) {
  const QString cloudName = m_cloudNames.take(url);
  m_assetIds.remove(url);
  if (!assetUrl.isEmpty()) platform::CrashPoint::reach("download.saved");
  if (!cloudName.isEmpty()) {
    // Saved, it is recorded as here and as uploaded (never sent back); not saved, it is left
    // for the next run.
    if (!assetUrl.isEmpty())
      PhotoManager::shareInstance().completeDownload(cloudName, assetUrl);
    else
      PhotoManager::shareInstance().releaseDownload(cloudName);
  }
  // Everyone hears of the item before it stops counting: the run may end right here.
  emit itemEnded(url, !assetUrl.isEmpty(), error);
  m_itemsOut = qMax(0, m_itemsOut - 1);
  endRunIfIdle();
}

void TesmaDownLoadManager::downLoadImagesWithPath(const QUrl& url) {
  ++m_itemsOut;
  m_limiter.enqueue([this, url](std::function<void()> done) {
    m_imgDownloader->downloadImage(url, [this, url, done](const QImage& image, const QString& error, bool finished) {
      // The loader answers on a worker; the album is asked from the main thread.
      Scheduler::instance().post([this, url, done, image, error, finished] {
        if (image.isNull() || !finished) {
          done();
          return itemSaved(url, QString(), error.isEmpty() ? QString("no picture") : error);
        }
        saveImage(image, [this, url, done](const QString& assetUrl, const QString& err) {
          done();
          itemSaved(url, assetUrl, err);
        }, m_assetIds.value(url));
      }, this);
    });
  });
}

void TesmaDownLoadManager::saveDownloadImagesToAlbum(const QImage& image, Saved done) {
  saveImage(image, [done](const QString& assetUrl, const QString& err) {
    if (done) done(!assetUrl.isEmpty(), err);
  });
}

void TesmaDownLoadManager::saveImage(const QImage& image, SavedAs done, const QString& assetId) {
  const QString album = Helpers::returnAlbumNameWithUid();
  if (album.isEmpty() || image.isNull()) return done(QString(), album.isEmpty() ? "nobody is signed in" : "no picture");
  PhotoLibrary::instance().saveImage(image, 1, album, [done](const QString& assetUrl, const QString& err) {
    if (assetUrl.isEmpty()) qCWarning(lcMedia).noquote() << "下载失败的相簿错误-->>" + err;
    done(assetUrl, err);
  }, this, assetId);
}

void TesmaDownLoadManager::downLoadVideoWithPath(const QUrl& url) {
  ++m_itemsOut;
  m_limiter.enqueue([this, url](std::function<void()> done) {
    m_files->download(url, [this, url, done](const QString& filePath, const QString& error) {
      if (filePath.isEmpty()) {
        // Nothing arrived: there is nothing to save.
        done();
        return itemSaved(url, QString(), error);
      }
      qCInfo(lcMedia).noquote() << "File downloaded to: " + filePath;
      saveVideo(filePath, [this, url, done, filePath](const QString& assetUrl, const QString& err) {
        // A download that could not be saved goes: the next run fetches it again.
        if (assetUrl.isEmpty()) QFile::remove(filePath);
        done();
        itemSaved(url, assetUrl, err);
      }, m_assetIds.value(url));
    });
  });
}

void TesmaDownLoadManager::saveVideoToAlbum(const QString& filePath, Saved done) {
  saveVideo(filePath, [done](const QString& assetUrl, const QString& err) {
    if (done) done(!assetUrl.isEmpty(), err);
  });
}

void TesmaDownLoadManager::saveVideo(const QString& filePath, SavedAs done, const QString& assetId) {
  const QString album = Helpers::returnAlbumNameWithUid();
  if (album.isEmpty()) return done(QString(), "nobody is signed in");
  // Moved, not copied: the downloaded bytes are written once. A file that could not be saved
  // stays where it is.
  PhotoLibrary::instance().moveVideo(filePath, album, [done](const QString& assetUrl, const QString& err) {
    if (assetUrl.isEmpty()) qCWarning(lcMedia).noquote() << err;
    done(assetUrl, err);
  }, this, assetId);
}
