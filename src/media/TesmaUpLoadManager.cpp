/*
 * Runs an upload of the signed-in user's album. A short-lived thread posts the request for two
 * upload tokens, then the album is read and each asset not yet sent is queued through a
 * WorkLimiter: photos are encoded to JPEG for the image store, and videos are copied into the
 * cache for the video store. Each stored item is then reported to the application server and
 * recorded in PhotoManager when accepted. m_walking keeps a run open until its walk ends, and
 * m_open keeps it open for each item until its upload fails or its report settles. endRunIfIdle
 * emits runEnded only once both are clear.
 */
#include "media/TesmaUpLoadManager.h"

#include "app/NetworkManager.h"
#include "app/ServerConfig.h"
#include "common/Helpers.h"
#include "media/PhotoManager.h"
#include "platform/cloud/ImageUploadClient.h"
#include "platform/cloud/VideoUploadClient.h"
#include "platform/foundation/Config.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Scheduler.h"
#include "platform/net/HttpClient.h"
#include "platform/photos/PhotoLibrary.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageWriter>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThreadPool>

#include <utility>

using platform::PhotoAsset;
using platform::PhotoLibrary;
using platform::Scheduler;

namespace {

// The record a finished item leaves: uploaded and reported.
const QString kDoneFlag = "0";

// An asset id names the cache file and the store's key: only plain ids pass.
bool plainId(const QString& id) {
  // Anchored, so the whole id must be 1 to 128 letters, digits, '_' or '-'; an id such as "a/../b"
  // fails on its '/' and '.' and so cannot lead out of the cache folder or form an unexpected key.
  static const QRegularExpression re("^[A-Za-z0-9_-]{1,128}$");
  return re.match(id).hasMatch();
}

bool replySucceeded(const QVariantMap& reply) {
  bool numeric = false;
  // The code must be numeric as well as equal to 1: {"code": 1} and {"code": "1"} pass, while a
  // missing code or {"code": "x"} converts to 0 with numeric false and fails.
  return reply.value("code").toInt(&numeric) == 1 && numeric;
}

}  // namespace

TesmaUpLoadManager& TesmaUpLoadManager::shareInstance() {
  // Built on the first call; later calls return the same object, and since only the pointer is
  // static the object is not destroyed at exit.
  static TesmaUpLoadManager* m = new TesmaUpLoadManager;
  return *m;
}

TesmaUpLoadManager::TesmaUpLoadManager()
    : m_upImageManager(new platform::ImageUploadClient(this)),
      m_upVideoManager(new platform::VideoUploadClient(2, platform::Config::value("cloud.video.appid", "10000000"), this)),
      m_http(new platform::HttpClient(this)),
      m_limiter(kMaxUploadsAtOnce, this) {}

// An item ends when its upload failed, or when its report was answered (or went unanswered).
// Everyone hears of it before it stops counting: the run may end right there.
void TesmaUpLoadManager::endUpload(const QString& assetUrl, bool uploaded) {
  emit itemUploadEnded(assetUrl, uploaded);
  // Only a failed upload settles here; a stored one stays counted in m_open until endReport
  // settles it after its report.
  if (!uploaded) itemSettled(assetUrl);
}

void TesmaUpLoadManager::endReport(const QString& assetUrl, bool recorded) {
  emit itemReported(assetUrl, recorded);
  itemSettled(assetUrl);
}

QString TesmaUpLoadManager::uploadCacheDirectory() {
  return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + "/UploadPhoto/";
}

void TesmaUpLoadManager::upLoadImagesWhichUnload() {
  // Counted before the thread exists, so the run is open from this call and cannot end until
  // walkEnded takes this count back.
  ++m_walking;
  QThread* thread = QThread::create([this] { uploadInBackground(); });
  thread->setObjectName("UpLoadThread");
  // The thread deletes itself once its body returns; m_uploadThred is a QPointer, so it reads null
  // after that instead of dangling.
  connect(thread, &QThread::finished, thread, &QObject::deleteLater);
  m_uploadThred = thread;
  thread->start();
}

void TesmaUpLoadManager::uploadInBackground() {
  // Runs on the run's thread: the request itself is made where the HTTP client lives.
  Scheduler::instance().post([this] {
    getUploadTokenFromServeComplete([this](const QString& img, const QString& video) { walkAlbum(img, video); });
  }, this);
}

void TesmaUpLoadManager::cancelUpLoad() {
  // Interruption is only requested on the thread object and cancelHandle is posted; items already
  // queued in the limiter are not touched here.
  if (m_uploadThred) m_uploadThred->requestInterruption();
  Scheduler::instance().post([this] { cancelHandle(); }, this);
}

void TesmaUpLoadManager::cancelHandle() {
  // Only logs whether the run's thread is still running with an interruption requested.
  if (m_uploadThred && m_uploadThred->isRunning() && m_uploadThred->isInterruptionRequested())
    qCInfo(lcMedia).noquote() << "thread had exit";
  else
    qCInfo(lcMedia).noquote() << "后台没有上传";
}

void TesmaUpLoadManager::getUploadTokenFromServeComplete(std::function<void(const QString&, const QString&)> complete) {
  // Posted with an empty body; the reply is read as a map, so a reply that is not an object yields
  // an empty map and thus two null tokens.
  m_http->post(
      ServerConfig::urlFor("/uptoken.php"), {},
      [complete](const QVariant& reply) {
        const QVariantMap object = reply.toMap();  // JSON null: no tokens, and the run ends
        auto token = [&object](const char* key) {
          const QVariant v = object.value(key);
          return v.isValid() && !v.isNull() ? v.toString() : QString();
        };
        complete(token("img_token"), token("video_token"));
      },
      [complete](const platform::HttpError&) { complete(QString(""), QString("")); });
}

void TesmaUpLoadManager::walkAlbum(const QString& imgToken, const QString& videoToken) {
  // Null tokens end the walk with an error; every exit of the walk goes through walkEnded so
  // m_walking drops once per run.
  if (imgToken.isNull() || videoToken.isNull()) return walkEnded("the server gave no upload tokens");
  if (PhotoLibrary::authorizationStatus() != PhotoLibrary::AuthorizationStatus::Authorized) {
    qCWarning(lcMedia).noquote() << "无法访问相册.请在'设置->定位服务'设置为打开状态.";
    return walkEnded(PhotoLibrary::kDeniedError);
  }
  const QString title = PhotoManager::signedInAccount().owner;
  // With nobody signed in there is no album to read: the walk reports 0 items and ends without an
  // error.
  if (title.isEmpty()) {
    emit walkFinished(0);
    return walkEnded(QString());
  }
  // Read asynchronously; either callback ends the walk, the success path by way of walkAssets.
  PhotoLibrary::instance().readAlbum(
      title,
      [this, imgToken, videoToken](const platform::PhotoAlbum&, const QList<PhotoAsset>& assets) {
        walkAssets(imgToken, videoToken, assets);
      },
      [this](const QString& error) {
        qCWarning(lcMedia).noquote() << (error.contains("Global denied access") ? "无法访问相册.请在'设置->定位服务'设置为打开状态." : "相册访问失败.") << error;
        walkEnded(error);
      },
      this);
}

void TesmaUpLoadManager::walkAssets(const QString& imgToken, const QString& videoToken, const QList<PhotoAsset>& assets) {
  auto& records = PhotoManager::shareInstance();
  // Assets a rebuilt index gave new URLs are known to the records by their files; records that
  // cannot be read or followed send nothing rather than everything again.
  PhotoManager::Sent sent;
  QString error;
  if (!records.matchRecordsTo(assets))
    error = "cannot make the upload records follow the album";
  else
    records.sentAlready(PhotoManager::signedInAccount(), &sent, &error);
  if (!error.isEmpty()) return walkEnded(error);
  int count = 0;
  for (const PhotoAsset& asset : assets) {
    // Both kinds are uploaded once: an item is remembered after its report was accepted, and
    // one a download saved is in the cloud already.
    if (sent.contains(asset)) continue;
    // Non-video assets pass only with type kTypePhoto; any other type is skipped and not counted.
    if (!asset.isVideo() && asset.type() != PhotoAsset::kTypePhoto) continue;
    // Counted before the upload is queued, so an upload that ends at once still finds its entry in
    // itemSettled; the same URL started by two runs counts 2 and settles only after both.
    ++m_open[asset.url()];
    if (asset.isVideo())
      uploadVideoToTencentCloudServeWithToken(videoToken, asset.url());
    else
      uploadImgToQNY_ServeWithALAsset(asset, imgToken);
    ++count;
  }
  // walkFinished reports how many items were queued; walkEnded then drops this walk's count, and
  // the run ends only once every counted item has settled.
  emit walkFinished(count);
  walkEnded(QString());
}

void TesmaUpLoadManager::walkEnded(const QString& error) {
  // Only a non-empty error replaces the stored one, so a later clean walk does not erase an
  // earlier failure before runEnded reports it.
  if (!error.isEmpty()) m_runError = error;
  // Clamped so an extra call cannot drive the count to -1, after which the next run's increment
  // would leave it at 0 and let that run look idle.
  m_walking = qMax(0, m_walking - 1);
  endRunIfIdle();
}

void TesmaUpLoadManager::itemSettled(const QString& assetUrl) {
  auto it = m_open.find(assetUrl);
  // URLs not counted, or already settled, are ignored; a count of 2 drops to 1 and stays, while 1
  // drops to 0 and the entry is erased.
  if (it == m_open.end()) return;
  if (--it.value() <= 0) m_open.erase(it);
  endRunIfIdle();
}

void TesmaUpLoadManager::endRunIfIdle() {
  if (m_walking > 0 || !m_open.isEmpty()) return;
  // Taken and cleared before the signal, so a slot that starts a new run begins without a stale
  // error.
  const QString error = std::exchange(m_runError, QString());
  emit runEnded(error);
}

void TesmaUpLoadManager::uploadImgToQNY_ServeWithALAsset(const PhotoAsset& asset, const QString& andToken) {
  // The job runs when the limiter has a free slot; every path calls done() to release it, and does
  // so before endUpload so the next item can start.
  m_limiter.enqueue([this, asset, andToken](std::function<void()> done) {
    const QString url = asset.url();
    const QString key = Helpers::getPhotoALAssetIdViaPropertyURLs(url);
    if (!plainId(key)) {
      done();
      return endUpload(url, false);
    }
    // Encoding a full-screen picture takes a while: off the main thread.
    QThreadPool::globalInstance()->start([this, asset, andToken, key, url, done] {
      // Encodes at JPEG quality 100 into memory on a pool thread; a null image or a failed save
      // leaves encoded false.
      QByteArray jpeg;
      QBuffer buffer(&jpeg);
      buffer.open(QIODevice::WriteOnly);
      const QImage image = asset.fullScreenImage();
      const bool encoded = !image.isNull() && image.save(&buffer, "JPEG", 100);
      // Posted back with this object as context, so the store call and the item's bookkeeping
      // happen there rather than on the pool thread.
      Scheduler::instance().post([this, jpeg, encoded, andToken, key, url, done] {
        if (!encoded) {
          qCWarning(lcMedia).noquote() << "TesmaUpLoadManager: cannot read the photo" << url;
          done();
          return endUpload(url, false);
        }
        m_upImageManager->put(jpeg, key, andToken, [this, url, done](int status, const QVariantMap& reply) {
          done();
          // Only HTTP status 200 counts as stored; the report goes out after endUpload(true), and
          // the item stays open until that report settles.
          const bool stored = status == 200;
          endUpload(url, stored);
          // The store's reply names the saved object in "fname", and that name, not the local key,
          // is what the server is told.
          if (stored) submitImagePathToAppServeByFname(reply.value("fname").toString(), url);
        });
      }, this);
    });
  });
}

void TesmaUpLoadManager::record(const QString& assetUrl, const QVariantMap& reply) {
  // A refused report leaves the item for the next run.
  const bool accepted = replySucceeded(reply);
  // insertPhoto runs only for an accepted reply, so a refused report writes no done record;
  // recorded is false if either step fails.
  const bool recorded = accepted && PhotoManager::shareInstance().insertPhoto(assetUrl, kDoneFlag);
  endReport(assetUrl, recorded);
}

void TesmaUpLoadManager::submitImagePathToAppServeByFname(const QString& fname, const QString& andAsset) {
  // The last callback says whether any answer came; an unanswered request ends the report as not
  // recorded.
  NetworkManager::shareInstance().postURL(
      "/app/mirror/upload_mirror_img", {{"img", fname}},
      [this, andAsset](const QVariantMap& reply) { record(andAsset, reply); },
      [this, andAsset](const platform::HttpError& error) {
        qCWarning(lcMedia).noquote() << error.description();
        endReport(andAsset, false);
      },
      this, [this, andAsset](bool answered) {
        if (!answered) endReport(andAsset, false);
      });
}

void TesmaUpLoadManager::uploadVideoToTencentCloudServeWithToken(const QString& token, const QString& andURL) {
  // An asset the records already hold is skipped before it takes a limiter slot.
  if (PhotoManager::shareInstance().isExsitPhotoAsset(andURL)) return;
  m_limiter.enqueue([this, token, andURL](std::function<void()> done) {
    const QString id = Helpers::getPhotoALAssetIdViaPropertyURLs(andURL);
    if (!plainId(id)) {
      done();
      return endUpload(andURL, false);
    }
    // The cache copy is named after the checked id, so an id of abc_1 gives abc_1.mov, which is
    // also the name reported to the server.
    const QString fileName = QString("%1.mov").arg(id);
    videoWithUrl(andURL, fileName, [this, token, andURL, fileName, done](const QString& filePath) {
      if (filePath.isEmpty()) {
        done();
        return endUpload(andURL, false);
      }
      const QString bucket = platform::Config::value("cloud.video.bucket", "tesma");
      m_upVideoManager->upload({filePath, token, bucket, "/"},
                               [this, andURL, fileName, filePath, done](const QString& description, int retCode) {
        qCInfo(lcMedia).noquote() << QString("resp->%1,retcode->%2 ,context->%3").arg(description).arg(retCode).arg("(null)");
        // Removed whatever the outcome; a negative retCode counts as a failed upload and sends no
        // report.
        QFile::remove(filePath);  // the copy was only for the upload
        done();
        endUpload(andURL, retCode >= 0);
        if (retCode >= 0) submitVideoPathToAppServeByVideoName(fileName, andURL);
      });
    });
  });
}

void TesmaUpLoadManager::videoWithUrl(const QString& assetUrl, const QString& withFileName,
                                      std::function<void(const QString&)> complete) {
  const std::optional<PhotoAsset> asset = PhotoLibrary::instance().assetForUrl(assetUrl);
  if (!asset) {
    qCWarning(lcMedia).noquote() << "TesmaUpLoadManager: no asset at" << assetUrl;
    // A missing asset still answers through a post, so complete never runs before videoWithUrl has
    // returned.
    return Scheduler::instance().post([complete] { complete(QString()); }, this);
  }
  const QString folder = uploadCacheDirectory();
  QThreadPool::globalInstance()->start([this, asset = *asset, folder, withFileName, complete] {
    QString path = QDir(folder).filePath(withFileName);
    QString error;
    // A failed mkpath is not checked on its own: the open below then fails, and its errorString is
    // what gets logged.
    QDir().mkpath(folder);
    QFile file(path);
    // A fresh file each time: bytes left from an earlier run must not be sent with these.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
      error = file.errorString();
    } else {
      // Only through the library's own open: a file it will not read (outside it, not a
      // regular file) fails here rather than passing as an empty video. One buffer for every
      // piece: a fresh one each time would be faulted in anew.
      QFile source;
      if (asset.openFile(source, &error)) {
        // Copies in pieces of kCopyPieceBytes (1 MiB): a 2.5 MiB video reads 1 MiB, 1 MiB and 0.5
        // MiB, then 0, which ends the loop; a negative read keeps the source's error and also
        // stops.
        QByteArray piece(kCopyPieceBytes, Qt::Uninitialized);
        for (;;) {
          const qint64 n = source.read(piece.data(), piece.size());
          if (n < 0) error = source.errorString();
          if (n <= 0) break;
          // A short write stops the copy with the target's error, so a truncated file is never
          // passed on as complete.
          if (file.write(piece.constData(), n) != n) {
            error = file.errorString();
            break;
          }
        }
      }
      file.close();
    }
    // On any error the partial file is deleted and the path cleared, so complete gets an empty
    // path and the caller ends the upload as failed.
    if (!error.isEmpty()) {
      qCWarning(lcMedia).noquote() << "TesmaUpLoadManager: cannot copy the video:" << error;
      QFile::remove(path);
      path.clear();
    }
    Scheduler::instance().post([complete, path] { complete(path); }, this);
  });
}

void TesmaUpLoadManager::submitVideoPathToAppServeByVideoName(const QString& videoName, const QString& andVideo) {
  NetworkManager::shareInstance().postURL(
      "/app/mirror/upload_mirror_video", {{"video", videoName}},
      [this, andVideo](const QVariantMap& reply) {
        // The server's msg is only logged; record decides from the reply's code alone.
        qCInfo(lcMedia).noquote() << "msg-->" + reply.value("msg").toString();
        record(andVideo, reply);
      },
      [this, andVideo](const platform::HttpError& error) {
        qCWarning(lcMedia).noquote() << error.description();
        endReport(andVideo, false);
      },
      this, [this, andVideo](bool answered) {
        if (!answered) endReport(andVideo, false);
      });
}
