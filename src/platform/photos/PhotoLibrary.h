#pragma once

#include "platform/photos/PhotoAsset.h"

#include <QImage>
#include <QMutex>
#include <QMutexLocker>
#include <QSet>
#include <QVariant>
#include <QObject>
#include <QString>
#include <QThreadPool>

#include <functional>
#include <memory>
#include <optional>

namespace platform {

class SqliteDatabase;

// One named album of the photo library. Titles need not be unique: another app may have made
// an album of the same title, and each keeps its own folder.
struct PhotoAlbum {
  QString title;
  QString path;
  qint64 id = 0;
};

// The user's photo library: albums are folders under the Pictures folder, and a small SQLite
// index keeps the albums, the order of their assets and the assets' properties. Answers come
// back on the main queue after the caller has returned, and are dropped when `context` dies
// first; saving and deleting run on a worker so a 12 MP picture never holds up the screen.
// A deletion's completion arrives on that worker, as the phone's change requests do.
//
// Nothing on disk is left out of the index: a save notes its file's name and row before it
// writes the file, and the next program to open the index finishes or undoes the saves of
// programs that ended half-way; photos and videos named as saves name them that no row names are
// taken in, from every folder when the index holds nothing. A file with more than one name (a
// hard link) is never read as an asset.
class PhotoLibrary : public QObject {
  Q_OBJECT
public:
  enum class AuthorizationStatus { Authorized, Denied };
  enum class AlbumAnswer { Created, Exists, Error };
  // `album` is filled for Created and Exists; `error` for Error.
  using AlbumCallback = std::function<void(AlbumAnswer answer, const PhotoAlbum& album, const QString& error)>;
  // The new asset's URL, or an empty URL and the error.
  using SaveCallback = std::function<void(const QString& assetUrl, const QString& error)>;
  using ErrorCallback = std::function<void(const QString& error)>;

  // The error text every refused call reports.
  static const QString kDeniedError;
  // How long a writer of the user's photos and records waits for another program's write to
  // end before it gives up, saying so: longer than any save or record takes on a busy machine,
  // short enough for a person waiting on a shot.
  static constexpr int kWriteWaitMs = 20000;

  static PhotoLibrary& instance();

  // Whether the app may use the library; from the setting "photos.permission" ("denied"
  // refuses) unless a test has set it.
  static AuthorizationStatus authorizationStatus();
  static void setAuthorizationStatus(AuthorizationStatus status);

  // The folder that holds the albums (the user's Pictures folder).
  QString rootPath() const;
  // A title names one folder directly under the root: no separators, not "." or "..".
  static bool isValidAlbumTitle(const QString& title);
  bool albumExists(const QString& title) const;
  // The first album of that title; path empty when there is none, or when the index cannot be
  // read (`error` then says why).
  PhotoAlbum album(const QString& title, QString* error = nullptr) const;

  // Creates the album; answers Created, Exists (an album of that title is there already) or
  // Error.
  void createAlbum(const QString& title, AlbumCallback answer, QObject* context = nullptr);
  // Adds an album even when one of that title exists (what another app can do); synchronous.
  std::optional<PhotoAlbum> addAlbum(const QString& title, QString* error = nullptr);
  // Every album, oldest first.
  void enumerateAlbums(std::function<void(const QList<PhotoAlbum>& albums)> found, ErrorCallback failed,
                       QObject* context = nullptr);
  // The assets of an album in the album's own order (the order they were added); synchronous.
  // Empty, with `error` set, when the index cannot be read.
  QList<PhotoAsset> assets(const PhotoAlbum& album, QString* error = nullptr) const;
  // The first album of that title and its assets, read on a reader thread: another program may
  // hold the index for a while, and the wait for it is bounded. `found` gets an album with an
  // empty path and no assets when there is none; `failed` the refusal or why the index could
  // not be read.
  void readAlbum(const QString& title, std::function<void(const PhotoAlbum& album, const QList<PhotoAsset>& assets)> found,
                 ErrorCallback failed, QObject* context = nullptr);
  // The assets of the first album of that title; no answer at all when there is no such album.
  void enumerateAssets(const QString& albumTitle,
                       std::function<void(const PhotoAlbum& album, const QList<PhotoAsset>& assets)> found,
                       ErrorCallback failed, QObject* context = nullptr);
  // The asset URLs of the first album of that title, in its order; no answer when it is missing.
  void assetUrls(const QString& albumTitle, std::function<void(const QStringList& urls)> found,
                 ErrorCallback failed, QObject* context = nullptr);
  // Looks an asset up by URL; an empty answer when the URL names no asset.
  void assetForUrl(const QString& url, std::function<void(const std::optional<PhotoAsset>& asset)> found,
                   ErrorCallback failed, QObject* context = nullptr);
  // Synchronous lookup, for callers already off the main thread.
  std::optional<PhotoAsset> assetForUrl(const QString& url) const;
  std::optional<PhotoAsset> assetWithId(const QString& id) const;
  // The asset whose file is `path` (absolute, or relative to the root); synchronous.
  std::optional<PhotoAsset> assetForFile(const QString& path) const;
  // The asset's full-screen picture, looked up and decoded on a reader thread so that the screen
  // never waits for a large file; no answer when the URL names no asset.
  void fullScreenImage(const QString& url, std::function<void(const QImage& image)> found, ErrorCallback failed,
                       QObject* context = nullptr);

  // Saves a picture as a JPEG carrying `exifOrientation` into the first album of that title,
  // made when missing. `assetId` (letters, digits and "-") is the new asset's id when given: a
  // caller that noted it before the save finds the asset even if it never heard the answer.
  void saveImage(const QImage& image, int exifOrientation, const QString& albumTitle, SaveCallback done,
                 QObject* context = nullptr, const QString& assetId = QString());
  // Saves JPEG bytes as they are (their own EXIF orientation is kept).
  void saveImageData(const QByteArray& jpeg, const QString& albumTitle, SaveCallback done,
                     QObject* context = nullptr);
  // Copies a video file into the album; the source file is left where it is.
  void saveVideo(const QString& filePath, const QString& albumTitle, SaveCallback done,
                 QObject* context = nullptr);
  // Moves a finished video file into the album: a rename, so its bytes are written once (a copy
  // only when the file lies on another file system). The source is gone once saved.
  void moveVideo(const QString& filePath, const QString& albumTitle, SaveCallback done,
                 QObject* context = nullptr, const QString& assetId = QString());
  // Saves the image among the saved photos (in no album); `done` gets the error, empty on success.
  void writeImageToSavedPhotosAlbum(const QImage& image, std::function<void(const QString& error)> done,
                                    QObject* context = nullptr);

  // Sets an asset's creation date, as a change request may (photos another app placed in the
  // album keep the date they were taken); false when the URL names no asset.
  bool setCreationDate(const QString& url, const QDateTime& date);

  // Deletes the assets (files and index entries) as one change. `completion` runs on the
  // library's worker thread: success, or false and the error; unknown URLs fail the change.
  void deleteAssets(const QStringList& urls, std::function<void(bool success, const QString& error)> completion);

  // Finishes or undoes the saves and deletions of programs that ended half-way, and takes into
  // the index the photos and videos on disk that no row names (done when the index is opened;
  // again on demand). False when the index could not be written.
  bool adoptLeftovers();
  // Only finishes or undoes the saves and deletions of programs that ended half-way: what
  // taking over such a program's work needs, without looking through the album folders. Waits
  // out another program's write as a save does; false when the index could not be written.
  bool finishAbandonedSaves();

  // Waits until saves, deletions and picture reads asked for so far are done (for benchmarks,
  // tests and shutdown).
  void waitForWork();

private:
  PhotoLibrary();
  ~PhotoLibrary() override;

  struct Stored;
  // Where and as what a save goes: its folder, the stem of its name, its row's values.
  struct Place {
    QString dir, stem, id;
    QVariant album;
    qint64 created = 0;
    int orientation = 1;
    QSize stored;
  };
  // The index; opened on first use. An index that is no sound database is kept aside and a new
  // one is built from the album folders. Callers hold m_mutex.
  SqliteDatabase* db() const;
  // Starts a write transaction of the index. With `lock` (m_mutex's), another program's write
  // is waited out for up to kWriteWaitMs with the lock let go; without, the usual short wait.
  bool beginWriteLocked(QMutexLocker<QMutex>* lock, QString* error) const;
  // Runs `change` in one write transaction (`lock` as for beginWriteLocked()); false, logged as
  // `what`, when it or the transaction failed.
  bool changeLocked(const char* what, const std::function<bool(int* adopted)>& change,
                    QMutexLocker<QMutex>* lock = nullptr) const;
  // finishAbandonedLocked() and takeInUnindexedLocked(), in one transaction.
  bool adoptLeftoversLocked(QMutexLocker<QMutex>* lock = nullptr) const;
  bool finishAbandonedLocked(QSet<QString>* named, int* adopted) const;
  void takeInUnindexedLocked(QSet<QString> named, int* adopted) const;
  // A name in `dir` ("stem.ext", then "stem_2.ext" …) that no file, row or save under way has.
  QString freeNameLocked(const QString& dir, const QString& stem, const QString& ext) const;
  bool idTakenLocked(const QString& id, QString* error) const;
  // Takes a free name for a save, noted in the index as the save's (with this program's mark
  // `holder`) before the file is made; the path, or empty with `error` set.
  QString claimLocked(QMutexLocker<QMutex>& lock, const Place& place, const Stored& item, const QString& holder,
                      QString* error);
  // Removes a file a save made, unless a row of the index names it (another program finished
  // that save meanwhile).
  bool removeUnindexedLocked(const QString& path) const;
  // Undoes the write of a save that could not be indexed: a moved video goes back where it came
  // from rather than being lost, anything else is removed.
  void undoWriteLocked(const QString& path, const Stored& item) const;
  // Turns the noted save of `file` into the asset's row.
  bool promoteLocked(const QString& file) const;
  // The first album of that title; none, with `error` set, when the index cannot be read.
  std::optional<PhotoAlbum> firstAlbumLocked(const QString& title, QString* error = nullptr) const;
  std::optional<PhotoAlbum> addAlbumLocked(const QString& title, QString* error);
  // The first album of that title, added when missing; one check and add for every program
  // using the library, so two of them never make two albums of one title. `lock` as for
  // beginWriteLocked().
  std::optional<PhotoAlbum> albumForSaveLocked(const QString& title, bool* created, QString* error,
                                               QMutexLocker<QMutex>* lock = nullptr);
  bool insertAssetLocked(const QString& id, const QVariant& album, const QString& file, const QString& ext,
                         const QString& type, qint64 created, int orientation, const QSize& stored) const;
  PhotoAsset assetFromRow(const QVariantMap& row) const;
  QList<PhotoAsset> assetsLocked(qint64 albumId, QString* error = nullptr) const;
  std::optional<PhotoAsset> assetLocked(const QString& id) const;
  // The bytes a save writes (a picture encoded), and their orientation and stored size.
  static bool prepareBytes(const Stored& item, QByteArray* bytes, Place* place, QString* error);
  // Writes the file into the album's folder and indexes it; runs on the worker.
  QString store(const QString& albumTitle, const Stored& item, QString* error);
  // A save noted in the index while its file is written, so the next program finishes or undoes
  // it should this one end half-way.
  QString storeNotedLocked(QMutexLocker<QMutex>& lock, const Place& place, const Stored& item, const QByteArray& bytes,
                           const QString& holder, QString* error);
  // A save for a program without a liveness mark.
  QString storeUnnotedLocked(QMutexLocker<QMutex>& lock, const Place& place, const Stored& item,
                             const QByteArray& bytes, QString* error);
  void saveOnWorker(const QString& albumTitle, std::shared_ptr<Stored> item, SaveCallback done,
                    QObject* context);
  // Posts `task` to the main queue, dropped when `context` (taken on the caller's thread) died.
  void answer(std::function<void()> task, QObject* context);

  mutable QMutex m_mutex;
  mutable std::unique_ptr<SqliteDatabase> m_db;
  QThreadPool m_worker;
  // Picture reads, apart from the saves' worker: a page never waits behind a save.
  QThreadPool m_readers;
};

}  // namespace platform
