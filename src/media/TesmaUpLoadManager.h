#pragma once

#include "platform/photos/PhotoAsset.h"

#include "platform/foundation/WorkLimiter.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QThread>

#include <functional>

namespace platform {
class HttpClient;
class ImageUploadClient;
class VideoUploadClient;
}  // namespace platform

// Uploads the photos and videos of the signed-in user's album ("Tesma_<uid>") to the two cloud
// stores and reports each to the application server; PhotoManager remembers what is done so a
// later run skips it. Created at start-up; nothing in the app starts a run.
//
// A run's thread only asks for the upload tokens; the answer, the album walk and the reports run
// on the main thread (the album is read on the library's reader, so a busy index never holds the
// screen). Every run ends with runEnded, whatever happened to it. The heavy work of an item (JPEG encoding, the video's cache copy, the
// upload) runs for at most kMaxUploadsAtOnce items at a time, so memory does not grow with the
// size of the album.
class TesmaUpLoadManager : public QObject {
  Q_OBJECT
public:
  static constexpr int kMaxUploadsAtOnce = 3;
  static constexpr qint64 kCopyPieceBytes = 1048576;

  static TesmaUpLoadManager& shareInstance();

  platform::ImageUploadClient* upImageManager() const { return m_upImageManager; }
  platform::VideoUploadClient* upVideoManager() const { return m_upVideoManager; }
  QThread* uploadThred() const { return m_uploadThred; }

  void upLoadImagesWhichUnload();
  void cancelUpLoad();

  // The steps of a run.
  void uploadInBackground();
  // `complete` gets the two tokens; a token the reply lacks (or a reply of JSON null) is a null
  // string.
  void getUploadTokenFromServeComplete(std::function<void(const QString& imgToken, const QString& videoToken)> complete);
  void uploadImgToQNY_ServeWithALAsset(const platform::PhotoAsset& asset, const QString& andToken);
  void submitImagePathToAppServeByFname(const QString& fname, const QString& andAsset);
  void uploadVideoToTencentCloudServeWithToken(const QString& token, const QString& andURL);
  // Copies the video's bytes into a fresh cache file; `complete` gets its path, or an empty path
  // when the copy failed.
  void videoWithUrl(const QString& assetUrl, const QString& withFileName, std::function<void(const QString& filePath)> complete);
  void submitVideoPathToAppServeByVideoName(const QString& videoName, const QString& andVideo);
  void cancelHandle();

  // Where videos are copied before their upload.
  static QString uploadCacheDirectory();

  // Items of the album walk still waiting or under way.
  int pendingCount() const { return m_limiter.pendingCount(); }

signals:
  // An item's upload ended: `uploaded` when the store took it (its report follows).
  void itemUploadEnded(const QString& assetUrl, bool uploaded);
  // The application server answered an item's report; `recorded` when it is now remembered.
  void itemReported(const QString& assetUrl, bool recorded);
  // The walk found `count` items to upload (after the records were consulted).
  void walkFinished(int count);
  // A run is over: its walk ended and every item it started has ended and been answered.
  // `error` says why the album could not be walked (no tokens, a refused library, an index that
  // cannot be read); empty when it was.
  void runEnded(const QString& error);

private:
  TesmaUpLoadManager();
  void walkAlbum(const QString& imgToken, const QString& videoToken);
  void walkAssets(const QString& imgToken, const QString& videoToken, const QList<platform::PhotoAsset>& assets);
  void walkEnded(const QString& error);
  void endUpload(const QString& assetUrl, bool uploaded);
  void endReport(const QString& assetUrl, bool recorded);
  void itemSettled(const QString& assetUrl);
  void endRunIfIdle();
  void record(const QString& assetUrl, const QVariantMap& reply);

  platform::ImageUploadClient* m_upImageManager;
  platform::VideoUploadClient* m_upVideoManager;
  platform::HttpClient* m_http;
  QPointer<QThread> m_uploadThred;
  platform::WorkLimiter m_limiter;
  // Runs whose walk has not ended yet, the items they started that have not ended, and why a
  // walk failed since the last runEnded.
  int m_walking = 0;
  QHash<QString, int> m_open;
  QString m_runError;
};
