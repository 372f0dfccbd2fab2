#pragma once

#include <QImage>
#include "platform/foundation/WorkLimiter.h"

#include <QHash>
#include <QObject>
#include <QStringList>
#include <QString>
#include <QUrl>
#include <QVariantList>

#include <functional>
#include <memory>
#include <optional>

namespace platform {
class FileDownloader;
class ImageLoader;
class ScratchFolder;
}  // namespace platform

// Fetches the lists of the user's cloud photos and videos newer than a time stamp, downloads
// each item and saves it into the user's album ("Tesma_<uid>"), the one the uploader reads.
// Nothing in the app starts a run. At most kMaxDownloadsAtOnce items download at a time.
// An item is claimed in PhotoManager's records before it is fetched, so of several programs
// downloading at once one saves it; saved, it is recorded by its cloud name and as uploaded (the
// uploader never sends it back), and it is not fetched again while its asset is in the library.
// An item uploaded from this library is the asset it came from, and is not fetched either.
// Every run ends with runEnded. Videos download into a folder of this process's own under the
// temporary folder (scratchParent()); a download that could not be saved is removed, and what a
// killed process left there is removed at the next start and run.
class TesmaDownLoadManager : public QObject {
  Q_OBJECT
public:
  static constexpr int kMaxDownloadsAtOnce = 3;

  static TesmaDownLoadManager& shareInstace();
  ~TesmaDownLoadManager() override;

  platform::ImageLoader* ImgDownloader() const { return m_imgDownloader; }
  platform::FileDownloader* fileDownloader() const { return m_files; }

  // Asks for both lists; `complete` runs once both replies (or failures, or replies the session
  // check dropped) have been handled and the downloads they list are under way.
  void downLoadImagesWithTimeStamp(qint64 timeStamp, std::function<void()> complete);
  // `complete` runs once: with the "data" array of a "code" 1 reply; with nothing on a refusal
  // (any other "code"), a failure, or a reply the session check dropped.
  void requestNewestImageFromServeViaTime(qint64 timeStamp, std::function<void(const std::optional<QVariantList>& items)> complete);
  void requestNewestVideoFromServeViaTime(qint64 timeStamp, std::function<void(const std::optional<QVariantList>& items)> complete);
  void downLoadImagesWithPath(const QUrl& url);
  // Saves into the user's album of this moment; `done` (optional) hears whether it worked.
  using Saved = std::function<void(bool saved, const QString& error)>;
  void saveDownloadImagesToAlbum(const QImage& image, Saved done = {});
  void downLoadVideoWithPath(const QUrl& url);
  // A saved video's downloaded file is removed; one that could not be saved stays.
  void saveVideoToAlbum(const QString& filePath, Saved done = {});

  // The stores' public download addresses, each ending in "/".
  static QString imageDownloadBase();
  static QString videoDownloadBase();
  // `base` followed by `path`, or an empty URL when the path would lead outside the base.
  static QUrl itemUrl(const QString& base, const QString& path);
  // Where the processes' download folders are.
  static QString scratchParent();

  int pendingCount() const { return m_limiter.pendingCount(); }

signals:
  // An item ended: saved into the album, or not (`error` says why).
  void itemEnded(const QUrl& url, bool saved, const QString& error);
  // A run is over: both lists were handled and every item they listed has ended. `error` says
  // which list could not be had and why; empty when both came.
  void runEnded(const QString& error);

private:
  TesmaDownLoadManager();
  using Listed = std::function<void(const std::optional<QVariantList>& items, const QString& error)>;
  void requestList(const QString& path, qint64 timeStamp, Listed complete);
  void listed(const std::optional<QVariantList>& items, const QString& base, const QString& key, bool video);
  using SavedAs = std::function<void(const QString& assetUrl, const QString& error)>;
  void saveImage(const QImage& image, SavedAs done, const QString& assetId = QString());
  void saveVideo(const QString& filePath, SavedAs done, const QString& assetId = QString());
  // Records what an item became, once saved, and ends it.
  void itemSaved(const QUrl& url, const QString& assetUrl, const QString& error);
  void endRunIfIdle();

  platform::ImageLoader* m_imgDownloader;
  platform::FileDownloader* m_files;
  std::unique_ptr<platform::ScratchFolder> m_scratch;
  platform::WorkLimiter m_limiter;
  // Cloud names of the items under way, by URL; lists not yet handled, items not yet ended, and
  // what went wrong with a list since the last runEnded.
  QHash<QUrl, QString> m_cloudNames;
  QHash<QUrl, QString> m_assetIds;  // the ids their claims give the saved assets
  int m_listsOut = 0;
  int m_itemsOut = 0;
  QStringList m_runErrors;
};
