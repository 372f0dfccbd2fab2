#pragma once

#include "media/PhotoManager.h"
#include "platform/foundation/WorkLimiter.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QThreadPool>
#include <QUrl>
#include <QVariantList>

#include <deque>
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
// Nothing in the app starts a run. At most kMaxDownloadsAtOnce items download at a time; a
// video's place goes to the next item once its bytes are on disk.
// A run keeps the account that was signed in when it started, from its first request to its
// last save. Before anything is fetched the run makes sure it has its work folder, this
// program's liveness mark and the records; without them it fetches nothing and ends saying why.
// An item is claimed in PhotoManager's records before it is fetched, so of several programs
// downloading at once one saves it; saved, it is recorded by its cloud name and as uploaded (the
// uploader never sends it back), and it is not fetched again while its asset is in the library.
// An item uploaded from this library is the asset it came from, and is not fetched either.
// Claims and records are written in batches, on a thread of their own.
// Every item that was claimed or could not be ends once with itemEnded, and every run with
// runEnded; an item whose records could not be written ends unsaved, saying why. Videos
// download into a private folder of this process's own in the app's cache (scratchParent()),
// removed when the run ends; a download that could not be saved is removed, and what a killed
// process left there is removed at the next start and run.
class TesmaDownLoadManager : public QObject {
  Q_OBJECT
public:
  static constexpr int kMaxDownloadsAtOnce = 3;
  // Items claimed in one transaction at the most.
  static constexpr int kClaimBatch = 256;

  static TesmaDownLoadManager& shareInstace();
  ~TesmaDownLoadManager() override;

  platform::ImageLoader* ImgDownloader() const { return m_imgDownloader; }
  platform::FileDownloader* fileDownloader() const { return m_files; }

  // Asks for both lists; `complete` runs once both replies (or failures, or replies the session
  // check dropped) have been handled and the downloads they list are under way, or at once
  // (after the call returned) when the run cannot start.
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
  // Where the processes' download folders are: a private folder in the app's cache.
  static QString scratchParent();

  int pendingCount() const { return m_limiter.pendingCount(); }

signals:
  // An item ended: saved into the album, or not (`error` says why).
  void itemEnded(const QUrl& url, bool saved, const QString& error);
  // A run is over: both lists were handled and every item they listed has ended. `error` says
  // which list could not be had and why, or why the run could not start; empty when all went.
  void runEnded(const QString& error);

private:
  TesmaDownLoadManager();
  // One listed item on its way: claimed, fetched, saved, recorded.
  struct Item {
    QUrl url;
    bool video = false;
    PhotoManager::Account account;
    PhotoManager::Listed listed;
    QString assetId;  // the id its claim gives the saved asset
    QString assetUrl;
  };
  using Listed = std::function<void(const std::optional<QVariantList>& items, const QString& error)>;
  // Asks for a list as `sender` (NetworkManager::sender()).
  void requestList(const QVariantMap& sender, const QString& path, qint64 timeStamp, Listed complete);
  // This program's work folder for videos on their way, made when missing; false, with `error`,
  // when it cannot be had.
  bool haveScratch(QString* error);
  // Checks, on the records' thread, what a run needs before it fetches anything; an empty
  // answer when all is there.
  void prepareRun(const PhotoManager::Account& account, std::function<void(const QString& error)> ready);
  void listed(const std::optional<QVariantList>& items, const QString& base, const QString& key, bool video,
              const PhotoManager::Account& account);
  void claimSome();
  void claimed(const QList<Item>& batch, const QList<PhotoManager::Claimed>& results);
  using SavedAs = std::function<void(const QString& assetUrl, const QString& error)>;
  void saveImage(const QImage& image, const QString& album, SavedAs done, const QString& assetId = QString());
  void saveVideo(const QString& filePath, const QString& album, SavedAs done, const QString& assetId = QString());
  // The album an item under way goes to: its run's account's, else the one of this moment.
  QString albumFor(const QUrl& url) const;
  // An item's download and save are over; it ends once its record is written.
  void itemSaved(const QUrl& url, const QString& assetUrl, const QString& error);
  // Writes the records of saved items, and lets go of the claims of the others, in batches.
  void recordSome();
  // No run is starting, no list is out and no item is under way.
  bool idle() const;
  void endItem(const QUrl& url, bool saved, const QString& error);
  void endRunIfIdle();

  platform::ImageLoader* m_imgDownloader;
  platform::FileDownloader* m_files;
  std::unique_ptr<platform::ScratchFolder> m_scratch;
  platform::WorkLimiter m_limiter;
  // Claims and records: one thread, so their transactions never wait on each other here.
  QThreadPool m_records;
  QHash<QUrl, Item> m_underWay;  // from the list until the item ended
  std::deque<QUrl> m_toClaim;
  QList<QUrl> m_toRecord;
  // Claims of items that ended unsaved, to let go of.
  struct Released {
    PhotoManager::Account account;
    QString cloudName;
  };
  QList<Released> m_toRelease;
  bool m_claiming = false;
  bool m_recording = false;
  // Runs still starting, lists not yet handled (items not yet ended are those under way), and
  // what went wrong with a run since the last runEnded.
  int m_starting = 0;
  int m_listsOut = 0;
  QStringList m_runErrors;
};
