#include "media/TesmaDownLoadManager.h"

#include "app/NetworkManager.h"
#include "media/PhotoManager.h"
#include "platform/foundation/Config.h"
#include "platform/foundation/CrashPoint.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/ProcessMark.h"
#include "platform/foundation/Scheduler.h"
#include "platform/foundation/ScratchFolder.h"
#include "platform/net/FileDownloader.h"
#include "platform/net/ImageLoader.h"
#include "platform/photos/PhotoLibrary.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <algorithm>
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
      m_limiter(kMaxDownloadsAtOnce, this) {
  m_records.setMaxThreadCount(1);
  PhotoLibrary::instance();  // made here, on the main thread, before the records' thread uses it
  QString error;
  if (!haveScratch(&error)) qCWarning(lcMedia).noquote() << "TesmaDownLoadManager:" << error;
}

bool TesmaDownLoadManager::haveScratch(QString* error) {
  if (!m_scratch || m_scratch->path().isEmpty()) {
    // Made again: whatever stood in the way may be gone.
    m_scratch = std::make_unique<platform::ScratchFolder>(scratchParent());
    if (m_scratch->path().isEmpty()) {
      *error = m_scratch->error();
      return false;
    }
    m_files->setDestinationDirectory(m_scratch->path());
  }
  return true;
}

TesmaDownLoadManager::~TesmaDownLoadManager() { m_records.waitForDone(); }

QString TesmaDownLoadManager::scratchParent() {
  return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + "/downloads";
}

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
  // The account of this moment is the run's to the end, whoever signs in meanwhile: its records,
  // its album, and every request it sends.
  const PhotoManager::Account account = PhotoManager::signedInAccount();
  const QVariantMap sender = NetworkManager::sender();
  ++m_starting;
  auto start = [this, timeStamp, complete, account, sender](const QString& error) {
    --m_starting;
    if (!error.isEmpty()) {
      qCWarning(lcMedia).noquote() << "TesmaDownLoadManager: nothing fetched:" << error;
      m_runErrors << error;
      if (complete) complete();
      return endRunIfIdle();
    }
    m_listsOut += 2;
    auto left = std::make_shared<int>(2);
    auto oneDone = [this, left, complete](const char* what, const QString& listError) {
      if (!listError.isEmpty()) m_runErrors << QString("the %1 list: %2").arg(what, listError);
      m_listsOut = qMax(0, m_listsOut - 1);
      if (--*left == 0 && complete) complete();
      endRunIfIdle();
    };
    requestList(sender, "/app/mirror/mirror_img", timeStamp,
                [this, oneDone, account](const std::optional<QVariantList>& items, const QString& listError) {
                  listed(items, imageDownloadBase(), "img_path", false, account);
                  oneDone("photo", listError);
                });
    requestList(sender, "/app/mirror/mirror_video", timeStamp,
                [this, oneDone, account](const std::optional<QVariantList>& items, const QString& listError) {
                  listed(items, videoDownloadBase(), "video_path", true, account);
                  oneDone("video", listError);
                });
  };
  QString error;
  if (!haveScratch(&error)) return Scheduler::instance().post([start, error] { start(error); }, this);
  prepareRun(account, start);
}

void TesmaDownLoadManager::prepareRun(const PhotoManager::Account& account, std::function<void(const QString&)> ready) {
  m_records.start([this, account, ready] {
    // What killed programs left goes; without this program's mark a claim would look
    // abandoned to every other program, and without the records or the album's index nothing
    // can be claimed or saved.
    platform::ScratchFolder::clearStale(scratchParent());
    QString error;
    if (!platform::ProcessMark::own(&error).isEmpty() && PhotoManager::shareInstance().prepare(account, &error))
      PhotoLibrary::instance().album(account.owner, &error);
    platform::CrashPoint::reach("download.prepared");
    Scheduler::instance().post([ready, error] { ready(error); }, this);
  });
}

void TesmaDownLoadManager::endRunIfIdle() {
  if (!idle() || m_recording) return;
  // The claims of what failed go before the run ends.
  if (!m_toRelease.isEmpty()) return recordSome();
  // Nothing is on its way into the album: the work folder goes with the run, not at the next.
  m_scratch.reset();
  const QStringList errors = std::exchange(m_runErrors, QStringList());
  emit runEnded(errors.join("; "));
}

void TesmaDownLoadManager::listed(const std::optional<QVariantList>& items, const QString& base, const QString& key,
                                  bool video, const PhotoManager::Account& account) {
  if (!items) return;
  for (const QVariant& entry : *items) {
    const QString path = entry.toMap().value(key).toString();
    const QUrl url = itemUrl(base, path);
    if (url.isEmpty()) {
      qCWarning(lcMedia).noquote() << "TesmaDownLoadManager: skipped an item whose path leaves the store:" << path.left(200);
      continue;
    }
    if (m_underWay.contains(url)) continue;  // under way in this run
    // An upload is named in the cloud by its asset's id, a video's with ".mov" behind it.
    QString name = QUrl(path).fileName();
    if (video && name.endsWith(".mov", Qt::CaseInsensitive)) name.chop(4);
    Item item;
    item.url = url;
    item.video = video;
    item.account = account;
    item.listed = {key + ':' + path, name};
    m_underWay.insert(url, item);
    m_toClaim.push_back(url);
  }
  claimSome();
}

void TesmaDownLoadManager::claimSome() {
  if (m_claiming || m_toClaim.empty()) return;
  const PhotoManager::Account account = m_underWay.value(m_toClaim.front()).account;
  QList<Item> batch;
  QList<PhotoManager::Listed> listed;
  while (!m_toClaim.empty() && batch.size() < kClaimBatch && m_underWay.value(m_toClaim.front()).account == account) {
    batch << m_underWay.value(m_toClaim.front());
    listed << batch.last().listed;
    m_toClaim.pop_front();
  }
  m_claiming = true;
  m_records.start([this, account, batch, listed] {
    const QList<PhotoManager::Claimed> results = PhotoManager::shareInstance().claimDownloads(account, listed);
    Scheduler::instance().post([this, batch, results] { claimed(batch, results); }, this);
  });
}

void TesmaDownLoadManager::claimed(const QList<Item>& batch, const QList<PhotoManager::Claimed>& results) {
  m_claiming = false;
  for (int i = 0; i < batch.size(); ++i) {
    const QUrl url = batch.at(i).url;
    const QString path = url.toString().left(200);
    const PhotoManager::Claimed& result = results.value(i);
    switch (result.claim) {
      case PhotoManager::Claim::Here:
        qCInfo(lcMedia).noquote() << "TesmaDownLoadManager: already here:" << path;
        m_underWay.remove(url);
        break;
      case PhotoManager::Claim::Busy:
        qCInfo(lcMedia).noquote() << "TesmaDownLoadManager: another program is saving" << path;
        m_underWay.remove(url);
        break;
      case PhotoManager::Claim::Held:
        // Left to its holder, but not done: whoever runs this says so rather than all is well.
        qCWarning(lcMedia).noquote() << "TesmaDownLoadManager:" << path << "is" << result.error;
        endItem(url, false, result.error);
        break;
      case PhotoManager::Claim::Failed:
        endItem(url, false, result.error.isEmpty() ? QString("cannot note the download in the records") : result.error);
        break;
      case PhotoManager::Claim::Fetch:
        m_underWay[url].assetId = result.assetId;
        platform::CrashPoint::reach("download.claimed");
        batch.at(i).video ? downLoadVideoWithPath(url) : downLoadImagesWithPath(url);
        break;
    }
  }
  claimSome();
  endRunIfIdle();
}

void TesmaDownLoadManager::requestList(const QVariantMap& sender, const QString& path, qint64 timeStamp, Listed complete) {
  NetworkManager::shareInstance().postURLAs(
      sender, path, {{"update_time", timeStamp}},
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
  requestList(NetworkManager::sender(), "/app/mirror/mirror_img", timeStamp, [complete](const std::optional<QVariantList>& items, const QString&) {
    if (complete) complete(items);
  });
}

void TesmaDownLoadManager::requestNewestVideoFromServeViaTime(qint64 timeStamp,
                                                              std::function<void(const std::optional<QVariantList>&)> complete) {
  requestList(NetworkManager::sender(), "/app/mirror/mirror_video", timeStamp, [complete](const std::optional<QVariantList>& items, const QString&) {
    if (complete) complete(items);
  });
}

void TesmaDownLoadManager::itemSaved(const QUrl& url, const QString& assetUrl, const QString& error) {
  if (!assetUrl.isEmpty()) platform::CrashPoint::reach("download.saved");
  const auto it = m_underWay.find(url);
  // Not claimed (not part of a run): there is nothing to record.
  if (it == m_underWay.end() || it->listed.cloudName.isEmpty()) return endItem(url, !assetUrl.isEmpty(), error);
  if (assetUrl.isEmpty()) {
    // Not saved: its claim goes with the next batch of records (until then it is this running
    // program's, and once it has ended, anyone's to take over) and the next run tries again.
    m_toRelease << Released{it->account, it->listed.cloudName};
    endItem(url, false, error);
    return recordSome();
  }
  it->assetUrl = assetUrl;
  m_toRecord << url;
  recordSome();
}

bool TesmaDownLoadManager::idle() const { return m_starting == 0 && m_listsOut == 0 && m_underWay.isEmpty(); }

void TesmaDownLoadManager::recordSome() {
  if (m_recording || (m_toRecord.isEmpty() && m_toRelease.isEmpty())) return;
  const PhotoManager::Account account =
      m_toRecord.isEmpty() ? m_toRelease.first().account : m_underWay.value(m_toRecord.first()).account;
  QList<QUrl> batch;
  QHash<QString, QString> saved;
  QStringList unsaved;
  for (auto it = m_toRecord.begin(); it != m_toRecord.end();) {
    const Item item = m_underWay.value(*it);
    if (!(item.account == account)) {
      ++it;
      continue;
    }
    // Saved, an item is recorded as here and as uploaded (never sent back).
    saved.insert(item.listed.cloudName, item.assetUrl);
    batch << *it;
    it = m_toRecord.erase(it);
  }
  for (const Released& r : std::as_const(m_toRelease))
    if (r.account == account) unsaved << r.cloudName;
  // Claims alone wait for more, so that a run of failures costs a transaction per batch, not
  // per item.
  if (saved.isEmpty() && unsaved.size() < kClaimBatch && !idle()) return;
  m_toRelease.erase(std::remove_if(m_toRelease.begin(), m_toRelease.end(), [&](const Released& r) { return r.account == account; }),
                    m_toRelease.end());
  m_recording = true;
  m_records.start([this, account, batch, saved, unsaved] {
    QString error;
    const bool ok = PhotoManager::shareInstance().finishDownloads(account, saved, unsaved, &error);
    Scheduler::instance().post([this, batch, ok, error] {
      m_recording = false;
      // A save whose record could not be written is in the album, but the item is not done: its
      // claim stays (no upload sends the asset back), and whoever takes the claim over finds
      // the asset and records it.
      if (!ok) qCWarning(lcMedia).noquote() << "TesmaDownLoadManager:" << error;
      for (const QUrl& url : batch) endItem(url, ok, ok ? QString() : error);
      recordSome();
      endRunIfIdle();
    }, this);
  });
}

void TesmaDownLoadManager::endItem(const QUrl& url, bool saved, const QString& error) {
  m_underWay.remove(url);
  // Everyone hears of the item before it stops counting: the run may end right here.
  emit itemEnded(url, saved, error);
  endRunIfIdle();
}

QString TesmaDownLoadManager::albumFor(const QUrl& url) const {
  const auto it = m_underWay.constFind(url);
  if (it != m_underWay.constEnd() && it->account.isValid()) return it->account.owner;
  return PhotoManager::signedInAccount().owner;
}

void TesmaDownLoadManager::downLoadImagesWithPath(const QUrl& url) {
  if (!m_underWay.contains(url)) m_underWay[url].url = url;
  m_limiter.enqueue([this, url](std::function<void()> done) {
    m_imgDownloader->downloadImage(url, [this, url, done](const QImage& image, const QString& error, bool finished) {
      // The loader answers on a worker; the album is asked from the main thread.
      Scheduler::instance().post([this, url, done, image, error, finished] {
        if (image.isNull() || !finished) {
          done();
          return itemSaved(url, QString(), error.isEmpty() ? QString("no picture") : error);
        }
        saveImage(image, albumFor(url), [this, url, done](const QString& assetUrl, const QString& err) {
          done();
          itemSaved(url, assetUrl, err);
        }, m_underWay.value(url).assetId);
      }, this);
    });
  });
}

void TesmaDownLoadManager::saveDownloadImagesToAlbum(const QImage& image, Saved done) {
  saveImage(image, PhotoManager::signedInAccount().owner, [done](const QString& assetUrl, const QString& err) {
    if (done) done(!assetUrl.isEmpty(), err);
  });
}

void TesmaDownLoadManager::saveImage(const QImage& image, const QString& album, SavedAs done, const QString& assetId) {
  if (album.isEmpty() || image.isNull()) return done(QString(), album.isEmpty() ? "nobody is signed in" : "no picture");
  PhotoLibrary::instance().saveImage(image, 1, album, [done](const QString& assetUrl, const QString& err) {
    if (assetUrl.isEmpty()) qCWarning(lcMedia).noquote() << "下载失败的相簿错误-->>" + err;
    done(assetUrl, err);
  }, this, assetId);
}

void TesmaDownLoadManager::downLoadVideoWithPath(const QUrl& url) {
  if (!m_underWay.contains(url)) {
    m_underWay[url].url = url;
    m_underWay[url].video = true;
  }
  // Never into a shared folder instead.
  if (QString error; !haveScratch(&error))
    return Scheduler::instance().post([this, url, error] { itemSaved(url, QString(), error); }, this);
  m_limiter.enqueue([this, url](std::function<void()> done) {
    m_files->download(url, [this, url, done](const QString& filePath, const QString& error) {
      // Its bytes are on disk (or nothing came): the next item may download meanwhile.
      done();
      if (filePath.isEmpty()) return itemSaved(url, QString(), error);
      qCInfo(lcMedia).noquote() << "File downloaded to: " + filePath;
      saveVideo(filePath, albumFor(url), [this, url, filePath](const QString& assetUrl, const QString& err) {
        // A download that could not be saved goes: the next run fetches it again.
        if (assetUrl.isEmpty()) QFile::remove(filePath);
        itemSaved(url, assetUrl, err);
      }, m_underWay.value(url).assetId);
    });
  });
}

void TesmaDownLoadManager::saveVideoToAlbum(const QString& filePath, Saved done) {
  saveVideo(filePath, PhotoManager::signedInAccount().owner, [done](const QString& assetUrl, const QString& err) {
    if (done) done(!assetUrl.isEmpty(), err);
  });
}

void TesmaDownLoadManager::saveVideo(const QString& filePath, const QString& album, SavedAs done, const QString& assetId) {
  if (album.isEmpty()) return done(QString(), "nobody is signed in");
  // Moved, not copied: the downloaded bytes are written once. A file that could not be saved
  // stays where it is.
  PhotoLibrary::instance().moveVideo(filePath, album, [done](const QString& assetUrl, const QString& err) {
    if (assetUrl.isEmpty()) qCWarning(lcMedia).noquote() << err;
    done(assetUrl, err);
  }, this, assetId);
}
