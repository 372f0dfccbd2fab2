#include "platform/photos/PhotoLibrary.h"

#include "platform/foundation/Config.h"
#include "platform/foundation/CrashPoint.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/ProcessMark.h"
#include "platform/foundation/Scheduler.h"
#include "platform/photos/JpegCodec.h"
#include "platform/sqlite/SqliteDatabase.h"
#include "platform/sqlite/SqliteStatement.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QMutexLocker>
#include <QPointer>
#include <QRegularExpression>
#include <QSet>
#include <QSaveFile>
#include <QStandardPaths>
#include <QThread>
#include <QUuid>

#include <algorithm>
#include <mutex>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#include <tuple>

namespace platform {

const QString PhotoLibrary::kDeniedError =
    QStringLiteral("Global denied access: this app may not use the photo library");

namespace {
std::optional<PhotoLibrary::AuthorizationStatus> g_status;

bool denied() { return PhotoLibrary::authorizationStatus() == PhotoLibrary::AuthorizationStatus::Denied; }

// A context taken on the caller's thread, checked on the main thread when the answer runs.
struct Guard {
  explicit Guard(QObject* context) : object(context), bound(context != nullptr) {}
  bool alive() const { return !bound || object; }
  QPointer<QObject> object;
  bool bound;
};

// A file name's extension as the URL's "ext": letters and digits only, upper case.
QString cleanExt(const QString& suffix, const QString& fallback) {
  const QString e = suffix.toUpper();
  if (e.isEmpty() || e.size() > 5) return fallback;
  for (const QChar c : e)
    if (!(c >= 'A' && c <= 'Z') && !(c >= '0' && c <= '9')) return fallback;
  return e;
}

int exifFromTransformation(QImageIOHandler::Transformations t) {
  switch (int(t)) {
    case QImageIOHandler::TransformationMirror: return 2;
    case QImageIOHandler::TransformationRotate180: return 3;
    case QImageIOHandler::TransformationFlip: return 4;
    case QImageIOHandler::TransformationFlipAndRotate90: return 5;
    case QImageIOHandler::TransformationRotate90: return 6;
    case QImageIOHandler::TransformationMirrorAndRotate90: return 7;
    case QImageIOHandler::TransformationRotate270: return 8;
    default: return 1;
  }
}

// A picture's stored size and EXIF orientation, from its header; false when it is no picture.
bool readHeader(QIODevice* device, QSize* stored, int* orientation) {
  QImageReader reader(device);
  *stored = reader.size();
  if (!reader.canRead() || !stored->isValid()) return false;
  *orientation = exifFromTransformation(reader.transformation());
  return true;
}

// A stored size's sides as the index holds them: null when the size is not known.
QVariant widthOf(const QSize& stored) { return stored.isValid() ? QVariant(stored.width()) : QVariant(); }
QVariant heightOf(const QSize& stored) { return stored.isValid() ? QVariant(stored.height()) : QVariant(); }

// A file an index row names lies inside the root.
bool insideRoot(const QString& file) { return !file.isEmpty() && !file.startsWith("../") && !QDir::isAbsolutePath(file); }

// The names saves give: IMG_ or VID_, the local time of the save, a number when that second's
// name was taken already.
const QRegularExpression& savedFileName() {
  static const QRegularExpression re("^(IMG|VID)_(\\d{8}_\\d{6})(?:_(\\d+))?\\.([A-Za-z0-9]{1,5})$");
  return re;
}

// Replaces the claimed file at `path` with `bytes`, in one rename: nobody ever reads half a
// picture.
bool writeOver(const QString& path, const QByteArray& bytes) {
  QSaveFile out(path);
  return out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size() && out.commit();
}

// Gives the file `source` the name `path`, replacing nothing: false, with errno EEXIST, when
// something is there already. Where the file system has no rename that replaces nothing, a
// hard link, and the old name removed.
bool renameNoReplace(const QString& source, const QString& path) {
  const QByteArray from = QFile::encodeName(source), to = QFile::encodeName(path);
  if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0) return true;
  if ((errno == EINVAL || errno == ENOSYS) && ::link(from.constData(), to.constData()) == 0) {
    ::unlink(from.constData());
    return true;
  }
  return false;
}

// Where a file on its way to `path` is written: a name nothing takes for a save.
QString partOf(const QString& path) { return path + ".part"; }

// Writes `bytes`, or the bytes of the file `source`, as a new file at `path`: under
// partOf(path) until it is whole and on disk, then given its name, replacing nothing. False,
// with errno EEXIST when something is at `path` already.
bool writeNew(const QString& path, const QByteArray& bytes, const QString& source = QString()) {
  const QString part = partOf(path);
  const int fd = ::open(QFile::encodeName(part).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  QFile out;
  bool ok = out.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle);
  if (ok && source.isEmpty()) {
    ok = out.write(bytes) == bytes.size();
  } else if (ok) {
    QFile in(source);
    ok = in.open(QIODevice::ReadOnly);
    QByteArray piece(1 << 20, Qt::Uninitialized);
    for (bool first = true; ok; first = false) {
      const qint64 n = in.read(piece.data(), piece.size());
      if (n <= 0) {
        ok = n == 0;
        break;
      }
      ok = out.write(piece.constData(), n) == n;
      if (ok && first) CrashPoint::reach("photos.copying");
    }
  }
  ok = ok && out.flush() && ::fsync(out.handle()) == 0;
  out.close();
  if (ok && renameNoReplace(part, path)) return true;
  const int why = ok ? errno : EIO;
  ::unlink(QFile::encodeName(part).constData());
  errno = why;
  return false;
}

// Moves `source` to `path`, replacing nothing: a rename where both lie on one file system (no
// byte is written, and nothing makes the file system write the whole file out at once, as
// renaming over a file does); across file systems a copy, then the source removed. False, with
// errno EEXIST, when something is at `path` already.
bool moveOnto(const QString& source, const QString& path) {
  if (renameNoReplace(source, path)) return true;
  if (errno != EXDEV || !writeNew(path, QByteArray(), source)) return false;
  QFile::remove(source);
  return true;
}
}  // namespace

// What a save writes: encoded picture bytes, or a video file to copy.
struct PhotoLibrary::Stored {
  QImage image;  // encoded on the worker when set
  int exifOrientation = 1;
  QByteArray bytes;
  QString videoSource;
  bool moveSource = false;  // the video file is moved in rather than copied
  QString ext = "JPG";
  QString type = PhotoAsset::kTypePhoto;
  bool inAlbum = true;
  QString assetId;  // the caller's, or a new one
};

PhotoLibrary& PhotoLibrary::instance() {
  static PhotoLibrary* library = new PhotoLibrary;  // lives for the process, like the system's
  return *library;
}

PhotoLibrary::PhotoLibrary() {
  m_worker.setMaxThreadCount(1);  // one worker keeps saves in order
  m_readers.setMaxThreadCount(2);
  // No picture may still be read while the application goes away.
  qAddPostRoutine([] { instance().m_readers.waitForDone(); });
}

PhotoLibrary::~PhotoLibrary() { waitForWork(); }

PhotoLibrary::AuthorizationStatus PhotoLibrary::authorizationStatus() {
  if (g_status) return *g_status;
  return Config::value("photos.permission", "authorized").trimmed().toLower() == "denied"
             ? AuthorizationStatus::Denied
             : AuthorizationStatus::Authorized;
}

void PhotoLibrary::setAuthorizationStatus(AuthorizationStatus status) { g_status = status; }

QString PhotoLibrary::rootPath() const {
  return QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
}

bool PhotoLibrary::isValidAlbumTitle(const QString& title) {
  if (title.trimmed().isEmpty() || title.size() > 255) return false;
  if (title == "." || title == "..") return false;
  for (const QChar c : title)
    if (c == '/' || c == '\\' || c.unicode() < 0x20) return false;
  return true;
}

SqliteDatabase* PhotoLibrary::db() const {
  if (m_db && m_db->isOpen()) return m_db.get();
  m_db = std::make_unique<SqliteDatabase>();
  const QString path = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + "/PhotoLibrary.db";
  QString kept;
  if (!m_db->openKeepingUnreadableAside(path, &kept)) return m_db.get();
  if (!kept.isEmpty())
    qCWarning(lcMedia).noquote() << "PhotoLibrary: index unreadable, kept as" << kept << "- rebuilding it from the album folders";
  m_db->execute("CREATE TABLE IF NOT EXISTS albums (id INTEGER PRIMARY KEY AUTOINCREMENT, title TEXT NOT NULL,"
                " folder TEXT NOT NULL)");
  m_db->execute("CREATE TABLE IF NOT EXISTS assets (seq INTEGER PRIMARY KEY AUTOINCREMENT,"
                " id TEXT NOT NULL UNIQUE, album INTEGER, file TEXT NOT NULL, ext TEXT NOT NULL,"
                " type TEXT NOT NULL, created INTEGER NOT NULL, duration REAL, orientation INTEGER NOT NULL,"
                " width INTEGER, height INTEGER)");
  m_db->execute("CREATE INDEX IF NOT EXISTS assets_album ON assets (album, seq)");
  m_db->execute("CREATE INDEX IF NOT EXISTS assets_file ON assets (file)");
  // Saves under way: the name each took and what its row will hold, and the program making it,
  // so a save cut short is finished or undone by the next program. Files of deleted assets that
  // are not yet removed.
  m_db->execute("CREATE TABLE IF NOT EXISTS pending (file TEXT PRIMARY KEY, id TEXT NOT NULL, album INTEGER,"
                " ext TEXT NOT NULL, type TEXT NOT NULL, created INTEGER NOT NULL, orientation INTEGER NOT NULL,"
                " width INTEGER, height INTEGER, holder TEXT NOT NULL)");
  m_db->execute("CREATE TABLE IF NOT EXISTS removed (file TEXT PRIMARY KEY)");
  adoptLeftoversLocked();
  return m_db.get();
}

bool PhotoLibrary::insertAssetLocked(const QString& id, const QVariant& album, const QString& file, const QString& ext,
                                     const QString& type, qint64 created, int orientation, const QSize& stored) const {
  return db()->execute("INSERT INTO assets (id, album, file, ext, type, created, duration, orientation, width, height)"
                       " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                       {id, album, file, ext, type, created, QVariant(), orientation, widthOf(stored), heightOf(stored)});
}

bool PhotoLibrary::promoteLocked(const QString& file) const {
  return db()->execute("INSERT INTO assets (id, album, file, ext, type, created, duration, orientation, width, height)"
                       " SELECT id, album, file, ext, type, created, NULL, orientation, width, height FROM pending"
                       " WHERE file = ?",
                       {file}) &&
         db()->changes() == 1;
}

bool PhotoLibrary::changeLocked(const char* what, const std::function<bool(int* adopted)>& change,
                                QMutexLocker<QMutex>* lock) const {
  SqliteDatabase* d = m_db.get();
  int adopted = 0;
  QString error;
  if (!beginWriteLocked(lock, &error)) {
    qCWarning(lcMedia).noquote() << "PhotoLibrary:" << what << error;
    return false;
  }
  if (!change(&adopted) || !d->execute("COMMIT")) {
    qCWarning(lcMedia).noquote() << "PhotoLibrary:" << what << d->lastError();
    d->execute("ROLLBACK");
    return false;
  }
  if (adopted > 0) qCInfo(lcMedia).noquote() << "PhotoLibrary: took" << adopted << "photo(s) and video(s) on disk into the index";
  return true;
}

bool PhotoLibrary::adoptLeftoversLocked(QMutexLocker<QMutex>* lock) const {
  return changeLocked("cannot look for photos left out of the index:", [this](int* adopted) {
    QSet<QString> named;
    if (!finishAbandonedLocked(&named, adopted)) return false;
    takeInUnindexedLocked(named, adopted);
    return true;
  }, lock);
}

// What programs that ended half-way left is finished or undone: a save's whole file becomes the
// asset it was meant to be, a name it took and never filled is removed, and so is a copy it
// never finished and a deleted asset's file. `named` gets the files that saves of running
// programs are making.
bool PhotoLibrary::finishAbandonedLocked(QSet<QString>* named, int* adopted) const {
  SqliteDatabase* d = m_db.get();
  const QDir root(rootPath());
  for (const QVariantMap& p : d->query("SELECT file, id, holder FROM pending")) {
    const QString file = p.value("file").toString();
    if (ProcessMark::isAlive(p.value("holder").toString())) {
      named->insert(file);
      continue;
    }
    if (insideRoot(file)) {
      const QFileInfo info(root.filePath(file));
      if (info.isFile() && !info.isSymLink()) {
        // Written in one rename: a file with bytes is whole.
        if (info.size() == 0)
          removeUnindexedLocked(info.filePath());
        else if (d->query("SELECT 1 FROM assets WHERE id = ?", {p.value("id")}).isEmpty() && promoteLocked(file))
          ++*adopted;
      }
      QFile::remove(partOf(root.filePath(file)));
    }
    if (!d->execute("DELETE FROM pending WHERE file = ?", {file})) return false;
  }
  for (const QVariantMap& r : d->query("SELECT file FROM removed")) {
    const QString file = r.value("file").toString();
    if (insideRoot(file) && d->query("SELECT 1 FROM assets WHERE file = ?", {file}).isEmpty()) QFile::remove(root.filePath(file));
    if (!d->execute("DELETE FROM removed WHERE file = ?", {file})) return false;
  }
  return true;
}

// Files named as saves name them that no row names (nor `named`) are taken in: in the folders
// of the albums and directly under the root, or, when the index holds nothing (new, or lost),
// in every folder under the root, each an album again. Photos and videos go in the order of
// their names; the ids of the files taken in are new, so their URLs are too.
void PhotoLibrary::takeInUnindexedLocked(QSet<QString> named, int* adopted) const {
  SqliteDatabase* d = m_db.get();
  const QDir root(rootPath());
  for (const QVariantMap& r : d->query("SELECT file FROM assets")) named.insert(r.value("file").toString());
  const bool fresh = d->query("SELECT 1 FROM assets LIMIT 1").isEmpty() && d->query("SELECT 1 FROM albums LIMIT 1").isEmpty();

  struct Found {
    QDateTime when;
    int n;
    QString file;
    QString ext;
    bool video;
    QSize stored;
    int orientation;
  };
  const auto scan = [&root, &named](const QString& folder) {
    QList<Found> found;
    const QDir dir(folder.isEmpty() ? root.path() : root.filePath(folder));
    for (const QFileInfo& info : dir.entryInfoList(QDir::Files | QDir::NoSymLinks)) {
      const auto m = savedFileName().match(info.fileName());
      if (!m.hasMatch() || info.size() == 0) continue;  // an empty file is no photo
      const QString file = QDir::cleanPath(root.relativeFilePath(info.filePath()));
      if (named.contains(file)) continue;
      Found f{QDateTime::fromString(m.captured(2), "yyyyMMdd_HHmmss"), m.captured(3).isEmpty() ? 1 : m.captured(3).toInt(),
              file, m.captured(4).toUpper(), m.captured(1) == "VID", QSize(), 1};
      QFile content(info.filePath());
      if (!f.video && (!content.open(QIODevice::ReadOnly) || !readHeader(&content, &f.stored, &f.orientation))) continue;
      found.append(f);
    }
    std::sort(found.begin(), found.end(),
              [](const Found& a, const Found& b) { return std::tie(a.when, a.n, a.file) < std::tie(b.when, b.n, b.file); });
    return found;
  };
  const auto insertAll = [this, adopted](const QList<Found>& found, const QVariant& album) {
    for (const Found& f : found)
      *adopted += insertAssetLocked(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(), album, f.file, f.ext,
                                    f.video ? PhotoAsset::kTypeVideo : PhotoAsset::kTypePhoto, f.when.toMSecsSinceEpoch(),
                                    f.orientation, f.stored);
  };
  if (fresh) {
    struct Album {
      QString folder;
      QList<Found> found;
    };
    QList<Album> albums;
    for (const QString& folder : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks)) {
      QList<Found> found = scan(folder);
      if (!found.isEmpty()) albums.append({folder, std::move(found)});
    }
    std::sort(albums.begin(), albums.end(), [](const Album& a, const Album& b) {
      return std::tie(a.found.first().when, a.folder) < std::tie(b.found.first().when, b.folder);
    });
    QStringList folders;
    for (const Album& a : albums) folders << a.folder;
    static const QRegularExpression numbered("^(.*) \\((\\d+)\\)$");  // a later album of the same title
    for (const Album& a : albums) {
      const auto m = numbered.match(a.folder);
      const QString title = m.hasMatch() && folders.contains(m.captured(1)) ? m.captured(1) : a.folder;
      if (!d->execute("INSERT INTO albums (title, folder) VALUES (?, ?)", {title, a.folder})) continue;
      insertAll(a.found, d->lastInsertRowId());
    }
  } else {
    for (const QVariantMap& a : d->query("SELECT id, folder FROM albums ORDER BY id"))
      insertAll(scan(a.value("folder").toString()), a.value("id"));
  }
  insertAll(scan(QString()), QVariant());
}

bool PhotoLibrary::adoptLeftovers() {
  if (denied()) return false;
  QMutexLocker lock(&m_mutex);
  return db()->isOpen() && adoptLeftoversLocked(&lock);
}

bool PhotoLibrary::finishAbandonedSaves() {
  if (denied()) return false;
  QMutexLocker lock(&m_mutex);
  return db()->isOpen() && changeLocked("cannot finish the saves of programs that ended:", [this](int* adopted) {
    QSet<QString> named;
    return finishAbandonedLocked(&named, adopted);
  }, &lock);
}

bool PhotoLibrary::removeUnindexedLocked(const QString& path) const {
  const QString file = QDir::cleanPath(QDir(rootPath()).relativeFilePath(path));
  if (!db()->query("SELECT 1 FROM assets WHERE file = ?", {file}).isEmpty()) return false;
  return QFile::remove(path);
}

void PhotoLibrary::undoWriteLocked(const QString& path, const Stored& item) const {
  if (!item.moveSource || !moveOnto(path, item.videoSource)) removeUnindexedLocked(path);
}

bool PhotoLibrary::beginWriteLocked(QMutexLocker<QMutex>* lock, QString* error) const {
  // Another program's write is waited out with this program's own lock let go, so that its
  // screens read the index meanwhile.
  const bool begun = lock ? db()->beginWrite(kWriteWaitMs,
                                             [lock] {
                                               lock->unlock();
                                               QThread::msleep(20);
                                               lock->relock();
                                             })
                          : db()->execute("BEGIN IMMEDIATE");
  if (!begun) *error = "cannot write the photo library's index: " + db()->lastError();
  return begun;
}

QString PhotoLibrary::freeNameLocked(const QString& dir, const QString& stem, const QString& ext) const {
  const QDir root(rootPath());
  for (int n = 1; n < 100000; ++n) {
    const QString candidate = QDir(dir).filePath(n == 1 ? stem + '.' + ext : QString("%1_%2.%3").arg(stem).arg(n).arg(ext));
    const QFileInfo info(candidate);
    if (info.exists() || info.isSymLink()) continue;
    const QString rel = QDir::cleanPath(root.relativeFilePath(candidate));
    if (db()->query("SELECT 1 FROM pending WHERE file = ? UNION ALL SELECT 1 FROM assets WHERE file = ?", {rel, rel}).isEmpty())
      return candidate;
  }
  return QString();
}

bool PhotoLibrary::idTakenLocked(const QString& id, QString* error) const {
  if (db()->query("SELECT 1 FROM assets WHERE id = ? UNION ALL SELECT 1 FROM pending WHERE id = ?", {id, id}).isEmpty())
    return false;
  *error = "an asset of id " + id + " is in the library already";
  return true;
}

// A free name for the save: looked for and noted in `pending` in one transaction, so no other
// writer of the library, in this program or another one, takes the same name; then the empty
// file is made, exclusively, for writers that do not use the index.
QString PhotoLibrary::claimLocked(QMutexLocker<QMutex>& lock, const Place& place, const Stored& item, const QString& holder,
                                  QString* error) {
  const QDir root(rootPath());
  for (int attempt = 0; attempt < 8; ++attempt) {
    if (!beginWriteLocked(&lock, error)) return {};
    const auto fail = [&](const QString& why) {
      *error = why;
      db()->execute("ROLLBACK");
      return QString();
    };
    if (idTakenLocked(place.id, error)) return fail(*error);
    const QString path = freeNameLocked(place.dir, place.stem, item.ext.toLower());
    if (path.isEmpty()) return fail("cannot create a file in " + place.dir);
    const QString file = QDir::cleanPath(root.relativeFilePath(path));
    if (!db()->execute("INSERT INTO pending (file, id, album, ext, type, created, orientation, width, height, holder)"
                       " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                       {file, place.id, place.album, item.ext, item.type, place.created, place.orientation,
                        widthOf(place.stored), heightOf(place.stored), holder}) ||
        !db()->execute("COMMIT"))
      return fail("cannot write the photo library's index: " + db()->lastError());
    // A video takes the name itself once whole, replacing nothing.
    if (!item.videoSource.isEmpty()) return path;
    QFile claim(path);
    if (claim.open(QIODevice::WriteOnly | QIODevice::NewOnly)) return path;
    // Taken meanwhile by a writer that does not use the index, or the folder refuses.
    const bool taken = QFileInfo::exists(path) || QFileInfo(path).isSymLink();
    db()->execute("DELETE FROM pending WHERE file = ?", {file});
    if (!taken) break;
  }
  *error = "cannot create a file in " + place.dir;
  return {};
}

std::optional<PhotoAlbum> PhotoLibrary::firstAlbumLocked(const QString& title, QString* error) const {
  const auto q = db()->prepare("SELECT id, title, folder FROM albums WHERE title = ? ORDER BY id LIMIT 1");
  if (q && q->bind(1, title) && q->step()) return PhotoAlbum{q->text(1), QDir(rootPath()).filePath(q->text(2)), q->integer(0)};
  if ((!q || q->failed()) && error) *error = "cannot read the photo library's index: " + db()->lastError();
  return std::nullopt;
}

std::optional<PhotoAlbum> PhotoLibrary::albumForSaveLocked(const QString& title, bool* created, QString* error,
                                                           QMutexLocker<QMutex>* lock) {
  *created = false;
  if (auto found = firstAlbumLocked(title, error)) return found;
  if (!error->isEmpty()) return std::nullopt;
  // Another program may be adding the same album: look again under the index's write lock.
  if (!beginWriteLocked(lock, error)) return std::nullopt;
  std::optional<PhotoAlbum> album = firstAlbumLocked(title, error);
  if (!album && error->isEmpty()) {
    album = addAlbumLocked(title, error);
    *created = album.has_value();
  }
  if (!album || !db()->execute("COMMIT")) {
    if (album) *error = "cannot index the album: " + db()->lastError();
    db()->execute("ROLLBACK");
    *created = false;
    return std::nullopt;
  }
  return album;
}

std::optional<PhotoAlbum> PhotoLibrary::addAlbumLocked(const QString& title, QString* error) {
  if (!isValidAlbumTitle(title)) {
    if (error) *error = QString("invalid album title \"%1\"").arg(title);
    return std::nullopt;
  }
  // The first album of a title gets the title as its folder; later ones "Title (2)", …
  const QDir root(rootPath());
  QString folder = title;
  for (int n = 2; QFileInfo::exists(root.filePath(folder)) ||
                  !db()->query("SELECT id FROM albums WHERE folder = ?", {folder}).isEmpty();
       ++n)
    folder = QString("%1 (%2)").arg(title).arg(n);
  if (!QDir().mkpath(root.filePath(folder))) {
    if (error) *error = "cannot create album folder " + root.filePath(folder);
    return std::nullopt;
  }
  if (!db()->execute("INSERT INTO albums (title, folder) VALUES (?, ?)", {title, folder})) {
    if (error) *error = "cannot index the album: " + db()->lastError();
    return std::nullopt;
  }
  return PhotoAlbum{title, root.filePath(folder), db()->lastInsertRowId()};
}

PhotoAlbum PhotoLibrary::album(const QString& title, QString* error) const {
  QMutexLocker lock(&m_mutex);
  return firstAlbumLocked(title, error).value_or(PhotoAlbum{title, QString(), 0});
}

bool PhotoLibrary::albumExists(const QString& title) const { return !album(title).path.isEmpty(); }

std::optional<PhotoAlbum> PhotoLibrary::addAlbum(const QString& title, QString* error) {
  if (denied()) {
    if (error) *error = kDeniedError;
    return std::nullopt;
  }
  QMutexLocker lock(&m_mutex);
  return addAlbumLocked(title, error);
}

void PhotoLibrary::answer(std::function<void()> task, QObject* context) {
  Guard guard(context);
  Scheduler::instance().post([task = std::move(task), guard] {
    if (guard.alive()) task();
  });
}

void PhotoLibrary::createAlbum(const QString& title, AlbumCallback done, QObject* context) {
  AlbumAnswer kind = AlbumAnswer::Created;
  QString error;
  PhotoAlbum made;
  if (denied()) {
    kind = AlbumAnswer::Error;
    error = kDeniedError;
  } else {
    QMutexLocker lock(&m_mutex);
    bool created = false;
    if (auto album = albumForSaveLocked(title, &created, &error)) {
      kind = created ? AlbumAnswer::Created : AlbumAnswer::Exists;
      made = *album;
    } else {
      kind = AlbumAnswer::Error;
    }
  }
  answer([done = std::move(done), kind, made, error] { if (done) done(kind, made, error); }, context);
}

void PhotoLibrary::enumerateAlbums(std::function<void(const QList<PhotoAlbum>&)> found, ErrorCallback failed,
                                   QObject* context) {
  if (denied()) {
    answer([failed = std::move(failed)] { if (failed) failed(kDeniedError); }, context);
    return;
  }
  QList<PhotoAlbum> albums;
  {
    QMutexLocker lock(&m_mutex);
    for (const QVariantMap& r : db()->query("SELECT id, title, folder FROM albums ORDER BY id"))
      albums.append({r.value("title").toString(), QDir(rootPath()).filePath(r.value("folder").toString()),
                     r.value("id").toLongLong()});
  }
  answer([found = std::move(found), albums] { if (found) found(albums); }, context);
}

PhotoAsset PhotoLibrary::assetFromRow(const QVariantMap& r) const {
  PhotoAsset a;
  a.m_id = r.value("id").toString();
  a.m_type = r.value("type").toString();
  a.m_ext = r.value("ext").toString();
  a.m_date = QDateTime::fromMSecsSinceEpoch(r.value("created").toLongLong(), Qt::UTC);
  if (r.contains("duration")) a.m_duration = r.value("duration").toDouble();
  a.m_exifOrientation = r.value("orientation").toInt();
  if (r.contains("width")) a.m_pixelSize = QSize(r.value("width").toInt(), r.value("height").toInt());
  a.m_root = rootPath();
  a.m_filePath = QDir(a.m_root).filePath(r.value("file").toString());
  return a;
}

QList<PhotoAsset> PhotoLibrary::assetsLocked(qint64 albumId, QString* error) const {
  // Columns by position and the root resolved once: an album of thousands is read in one pass.
  QList<PhotoAsset> out;
  const auto q = db()->prepare("SELECT id, type, ext, created, duration, orientation, width, height, file"
                               " FROM assets WHERE album = ? ORDER BY seq");
  const auto failed = [&] {
    if (error) *error = "cannot read the photo library's index: " + db()->lastError();
    return QList<PhotoAsset>();
  };
  if (!q || !q->bind(1, albumId)) return failed();
  const QString rootDir = rootPath();
  const QString root = rootDir + '/';
  // Rows mostly repeat the type and extension of the row before: those share one string.
  struct Repeated {
    QByteArray bytes;
    QString text;
    const QString& operator()(QByteArrayView v) {
      if (v.isNull()) {
        bytes.clear();
        text = QString();
      } else if (text.isNull() || bytes != v) {
        bytes = v.toByteArray();
        text = QString::fromUtf8(v);
      }
      return text;
    }
  } type, ext;
  while (q->step()) {
    PhotoAsset a;
    a.m_root = rootDir;
    a.m_id = q->text(0);
    a.m_type = type(q->utf8(1));
    a.m_ext = ext(q->utf8(2));
    a.m_date = QDateTime::fromMSecsSinceEpoch(q->integer(3), Qt::UTC);  // no zone lookup per asset
    if (!q->isNull(4)) a.m_duration = q->text(4).toDouble();
    a.m_exifOrientation = int(q->integer(5));
    if (!q->isNull(6)) a.m_pixelSize = QSize(int(q->integer(6)), int(q->integer(7)));
    // One allocation for the path; names are nearly always ASCII.
    const QByteArrayView file = q->utf8(8);
    a.m_filePath.reserve(root.size() + file.size());
    a.m_filePath.append(root);
    if (std::all_of(file.begin(), file.end(), [](char c) { return uchar(c) < 0x80; }))
      a.m_filePath.append(QLatin1StringView(file.data(), file.size()));
    else
      a.m_filePath.append(QString::fromUtf8(file));
    out.append(std::move(a));
  }
  if (q->failed()) return failed();
  return out;
}

QList<PhotoAsset> PhotoLibrary::assets(const PhotoAlbum& album, QString* error) const {
  if (denied() || album.id == 0) return {};
  QMutexLocker lock(&m_mutex);
  return assetsLocked(album.id, error);
}

void PhotoLibrary::readAlbum(const QString& title,
                             std::function<void(const PhotoAlbum&, const QList<PhotoAsset>&)> found,
                             ErrorCallback failed, QObject* context) {
  if (denied()) {
    answer([failed = std::move(failed)] { if (failed) failed(kDeniedError); }, context);
    return;
  }
  Guard guard(context);
  m_readers.start([this, title, found = std::move(found), failed = std::move(failed), guard] {
    QString error;
    const PhotoAlbum album = this->album(title, &error);
    QList<PhotoAsset> list;
    if (error.isEmpty() && !album.path.isEmpty()) list = assets(album, &error);
    Scheduler::instance().post([found, failed, guard, album, list, error] {
      if (!guard.alive()) return;
      if (!error.isEmpty()) {
        if (failed) failed(error);
      } else if (found) {
        found(album, list);
      }
    });
  });
}

std::optional<PhotoAsset> PhotoLibrary::assetLocked(const QString& id) const {
  if (id.isEmpty()) return std::nullopt;
  const auto rows = db()->query("SELECT * FROM assets WHERE id = ?", {id});
  if (rows.isEmpty()) return std::nullopt;
  return assetFromRow(rows.first());
}

void PhotoLibrary::enumerateAssets(const QString& albumTitle,
                                   std::function<void(const PhotoAlbum&, const QList<PhotoAsset>&)> found,
                                   ErrorCallback failed, QObject* context) {
  if (denied()) {
    answer([failed = std::move(failed)] { if (failed) failed(kDeniedError); }, context);
    return;
  }
  QMutexLocker lock(&m_mutex);
  const auto a = firstAlbumLocked(albumTitle);
  if (!a) return;
  const QList<PhotoAsset> list = assetsLocked(a->id);
  lock.unlock();
  answer([found = std::move(found), album = *a, list] { if (found) found(album, list); }, context);
}

void PhotoLibrary::assetUrls(const QString& albumTitle, std::function<void(const QStringList&)> found,
                             ErrorCallback failed, QObject* context) {
  enumerateAssets(
      albumTitle,
      [found = std::move(found)](const PhotoAlbum&, const QList<PhotoAsset>& list) {
        QStringList urls;
        for (const PhotoAsset& a : list) urls.append(a.url());
        if (found) found(urls);
      },
      std::move(failed), context);
}

std::optional<PhotoAsset> PhotoLibrary::assetForUrl(const QString& url) const {
  return assetWithId(PhotoAsset::idFromUrl(url));
}

std::optional<PhotoAsset> PhotoLibrary::assetWithId(const QString& id) const {
  if (denied()) return std::nullopt;
  QMutexLocker lock(&m_mutex);
  return assetLocked(id);
}

std::optional<PhotoAsset> PhotoLibrary::assetForFile(const QString& path) const {
  if (denied() || path.isEmpty()) return std::nullopt;
  QMutexLocker lock(&m_mutex);
  const QString file = QDir::cleanPath(QDir(rootPath()).relativeFilePath(path));
  const auto rows = db()->query("SELECT * FROM assets WHERE file = ? ORDER BY seq LIMIT 1", {file});
  if (rows.isEmpty()) return std::nullopt;
  return assetFromRow(rows.first());
}

void PhotoLibrary::assetForUrl(const QString& url, std::function<void(const std::optional<PhotoAsset>&)> found,
                               ErrorCallback failed, QObject* context) {
  if (denied()) {
    answer([failed = std::move(failed)] { if (failed) failed(kDeniedError); }, context);
    return;
  }
  const std::optional<PhotoAsset> a = assetForUrl(url);
  answer([found = std::move(found), a] { if (found) found(a); }, context);
}

void PhotoLibrary::fullScreenImage(const QString& url, std::function<void(const QImage&)> found, ErrorCallback failed,
                                   QObject* context) {
  if (denied()) {
    answer([failed = std::move(failed)] { if (failed) failed(kDeniedError); }, context);
    return;
  }
  Guard guard(context);
  m_readers.start([this, url, found = std::move(found), guard] {
    const std::optional<PhotoAsset> asset = assetForUrl(url);
    if (!asset) return;
    const QImage image = asset->fullScreenImage();
    Scheduler::instance().post([found, guard, image] {
      if (guard.alive() && found) found(image);
    });
  });
}

bool PhotoLibrary::prepareBytes(const Stored& item, QByteArray* bytes, Place* place, QString* error) {
  *bytes = item.bytes;
  place->orientation = item.exifOrientation;
  if (!item.image.isNull()) {
    *bytes = JpegCodec::encode(item.image, JpegCodec::kDefaultQuality, place->orientation, error);
    place->stored = item.image.size();
    return !bytes->isEmpty();
  }
  if (item.videoSource.isEmpty()) {
    QBuffer buffer(bytes);
    buffer.open(QIODevice::ReadOnly);
    if (readHeader(&buffer, &place->stored, &place->orientation)) return true;
    *error = "the data is no picture";
    return false;
  }
  if (QFileInfo(item.videoSource).isFile()) return true;
  *error = "no video file at " + item.videoSource;
  return false;
}

QString PhotoLibrary::store(const QString& albumTitle, const Stored& item, QString* error) {
  Place place;
  QByteArray bytes;
  if (!prepareBytes(item, &bytes, &place, error)) return {};
  // The save's name is noted with this program's mark: no other program takes it for a save
  // that was cut short while this one lives.
  QString markError;
  const QString holder = ProcessMark::own(&markError);
  QMutexLocker lock(&m_mutex);
  std::optional<PhotoAlbum> album;
  if (item.inAlbum) {
    bool created = false;
    album = albumForSaveLocked(albumTitle, &created, error, &lock);
    if (!album) return {};
  }
  place.dir = album ? album->path : rootPath();
  if (!QDir().mkpath(place.dir)) {
    *error = "cannot create " + place.dir;
    return {};
  }
  const QDateTime now = QDateTime::currentDateTime();
  place.stem = (item.type == PhotoAsset::kTypeVideo ? "VID_" : "IMG_") + now.toString("yyyyMMdd_HHmmss");
  place.id = item.assetId.isEmpty() ? QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() : item.assetId;
  place.album = album ? QVariant(album->id) : QVariant();
  place.created = now.toMSecsSinceEpoch();
  if (!holder.isEmpty()) return storeNotedLocked(lock, place, item, bytes, holder, error);
  static std::once_flag told;
  std::call_once(told, [&markError] {
    qCWarning(lcMedia).noquote() << "PhotoLibrary: saving without noting saves under way:" << markError;
  });
  return storeUnnotedLocked(lock, place, item, bytes, error);
}

QString PhotoLibrary::storeNotedLocked(QMutexLocker<QMutex>& lock, const Place& place, const Stored& item,
                                       const QByteArray& bytes, const QString& holder, QString* error) {
  // A picture is written over its claimed empty file; a video is given the name, and finds
  // errno EEXIST when a writer that does not use the index took it meanwhile.
  const auto writeClaimed = [&item, &bytes](const QString& path) {
    if (item.videoSource.isEmpty()) return writeOver(path, bytes);
    return item.moveSource ? moveOnto(item.videoSource, path) : writeNew(path, QByteArray(), item.videoSource);
  };
  const QDir root(rootPath());
  QString path, file;
  bool written = false;
  for (int attempt = 0; attempt < 8; ++attempt) {
    path = claimLocked(lock, place, item, holder, error);
    if (path.isEmpty()) return {};
    file = QDir::cleanPath(root.relativeFilePath(path));
    lock.unlock();  // writing a large file must not hold up readers of the index
    CrashPoint::reach("photos.claimed");
    written = writeClaimed(path);
    const bool taken = !written && errno == EEXIST && !item.videoSource.isEmpty();
    lock.relock();
    if (!taken) break;
    // A writer that does not use the index took the name meanwhile: the next one.
    db()->execute("DELETE FROM pending WHERE file = ?", {file});
  }
  if (!written) {
    *error = "cannot write " + path;
    // A video that could not be placed left nothing at the name (it may be another writer's now).
    if (item.videoSource.isEmpty()) removeUnindexedLocked(path);
    db()->execute("DELETE FROM pending WHERE file = ?", {file});
    return {};
  }
  lock.unlock();
  CrashPoint::reach("photos.written");
  lock.relock();
  if (beginWriteLocked(&lock, error)) {
    if (promoteLocked(file) && db()->execute("DELETE FROM pending WHERE file = ?", {file}) && db()->execute("COMMIT"))
      return PhotoAsset::urlFor(place.id, item.ext);
    *error = "cannot index the asset: " + db()->lastError();
    db()->execute("ROLLBACK");
  }
  // Another program may have taken the save for one cut short and finished it: it is done.
  const auto row = db()->query("SELECT id FROM assets WHERE file = ?", {file});
  if (!row.isEmpty()) {
    db()->execute("DELETE FROM pending WHERE file = ?", {file});
    if (row.first().value("id").toString() == place.id) return PhotoAsset::urlFor(place.id, item.ext);
    return {};
  }
  undoWriteLocked(path, item);
  db()->execute("DELETE FROM pending WHERE file = ?", {file});
  return {};
}

// Without a mark, another program could not tell this save from one cut short: it is noted
// nowhere until it is whole, as one write transaction from the choice of its name to its row.
// A program killed meanwhile leaves at most a whole file under its name, which the next one
// takes in. The index stays held while the file is written.
QString PhotoLibrary::storeUnnotedLocked(QMutexLocker<QMutex>& lock, const Place& place, const Stored& item,
                                         const QByteArray& bytes, QString* error) {
  if (!beginWriteLocked(&lock, error)) return {};
  const auto fail = [&](const QString& why) {
    *error = why;
    db()->execute("ROLLBACK");
    return QString();
  };
  if (idTakenLocked(place.id, error)) return fail(*error);
  const QDir root(rootPath());
  for (int attempt = 0; attempt < 8; ++attempt) {
    const QString path = freeNameLocked(place.dir, place.stem, item.ext.toLower());
    if (path.isEmpty()) break;
    const bool written = item.moveSource ? moveOnto(item.videoSource, path) : writeNew(path, bytes, item.videoSource);
    if (!written && errno == EEXIST) continue;  // taken meanwhile by a writer that does not use the index
    if (!written) return fail("cannot write " + path);
    CrashPoint::reach("photos.written");
    const QString file = QDir::cleanPath(root.relativeFilePath(path));
    if (insertAssetLocked(place.id, place.album, file, item.ext, item.type, place.created, place.orientation, place.stored) &&
        db()->execute("COMMIT"))
      return PhotoAsset::urlFor(place.id, item.ext);
    fail("cannot index the asset: " + db()->lastError());
    undoWriteLocked(path, item);
    return {};
  }
  return fail("cannot create a file in " + place.dir);
}

void PhotoLibrary::saveOnWorker(const QString& albumTitle, std::shared_ptr<Stored> item, SaveCallback done,
                                QObject* context) {
  if (denied()) {
    answer([done = std::move(done)] { if (done) done(QString(), kDeniedError); }, context);
    return;
  }
  if (!item->assetId.isEmpty() && PhotoAsset::idFromUrl(PhotoAsset::urlFor(item->assetId, item->ext)) != item->assetId) {
    answer([done = std::move(done)] { if (done) done(QString(), "an asset id has letters, digits and \"-\" only"); }, context);
    return;
  }
  Guard guard(context);
  m_worker.start([this, albumTitle, item, done = std::move(done), guard]() mutable {
    QString error;
    const QString url = store(albumTitle, *item, &error);
    item.reset();  // the picture's memory goes before the answer is queued
    Scheduler::instance().post([done = std::move(done), guard, url, error] {
      if (guard.alive() && done) done(url, error);
    });
  });
}

void PhotoLibrary::saveImage(const QImage& image, int exifOrientation, const QString& albumTitle, SaveCallback done,
                             QObject* context, const QString& assetId) {
  if (image.isNull()) {
    answer([done = std::move(done)] { if (done) done(QString(), "no picture to save"); }, context);
    return;
  }
  auto item = std::make_shared<Stored>();
  item->image = image;
  item->exifOrientation = exifOrientation;
  item->assetId = assetId;
  saveOnWorker(albumTitle, item, std::move(done), context);
}

void PhotoLibrary::saveImageData(const QByteArray& jpeg, const QString& albumTitle, SaveCallback done,
                                 QObject* context) {
  auto item = std::make_shared<Stored>();
  item->bytes = jpeg;
  QBuffer buffer(&item->bytes);
  buffer.open(QIODevice::ReadOnly);  // a closed buffer reads as no format: every PNG would be a "JPG"
  const QByteArray format = QImageReader::imageFormat(&buffer);
  item->ext = format == "png" ? "PNG" : "JPG";
  saveOnWorker(albumTitle, item, std::move(done), context);
}

void PhotoLibrary::saveVideo(const QString& filePath, const QString& albumTitle, SaveCallback done, QObject* context) {
  auto item = std::make_shared<Stored>();
  item->videoSource = filePath;
  item->type = PhotoAsset::kTypeVideo;
  item->ext = cleanExt(QFileInfo(filePath).suffix(), "MOV");
  saveOnWorker(albumTitle, item, std::move(done), context);
}

void PhotoLibrary::moveVideo(const QString& filePath, const QString& albumTitle, SaveCallback done, QObject* context,
                             const QString& assetId) {
  auto item = std::make_shared<Stored>();
  item->assetId = assetId;
  item->videoSource = filePath;
  item->moveSource = true;
  item->type = PhotoAsset::kTypeVideo;
  item->ext = cleanExt(QFileInfo(filePath).suffix(), "MOV");
  saveOnWorker(albumTitle, item, std::move(done), context);
}

void PhotoLibrary::writeImageToSavedPhotosAlbum(const QImage& image, std::function<void(const QString&)> done,
                                                QObject* context) {
  if (image.isNull()) {
    answer([done = std::move(done)] { if (done) done("no image"); }, context);
    return;
  }
  auto item = std::make_shared<Stored>();
  item->image = image;
  item->inAlbum = false;
  saveOnWorker(QString(), item, [done = std::move(done)](const QString&, const QString& error) {
    if (done) done(error);
  }, context);
}

void PhotoLibrary::deleteAssets(const QStringList& urls, std::function<void(bool, const QString&)> completion) {
  const bool refused = denied();
  m_worker.start([this, urls, refused, completion = std::move(completion)] {
    auto finish = [&](bool ok, const QString& error) { if (completion) completion(ok, error); };
    if (refused) return finish(false, kDeniedError);
    QMutexLocker lock(&m_mutex);
    QList<PhotoAsset> doomed;
    for (const QString& url : urls) {
      const auto a = assetLocked(PhotoAsset::idFromUrl(url));
      if (!a) return finish(false, "no asset at " + url);
      doomed.append(*a);
    }
    // The files go once the rows are gone; until then `removed` names them, so that a program
    // killed in between does not leave them to be taken in again.
    const QString root = rootPath();
    const auto inside = [&root](const PhotoAsset& a) {
      const QString file = QDir(root).relativeFilePath(QDir::cleanPath(a.filePath()));
      return file.startsWith("../") || QDir::isAbsolutePath(file) ? QString() : file;
    };
    QString why;
    if (!beginWriteLocked(&lock, &why)) return finish(false, "cannot delete: " + why);
    for (const PhotoAsset& a : doomed) {
      if (!db()->execute("DELETE FROM assets WHERE id = ?", {a.id()}) ||
          (!inside(a).isEmpty() && !db()->execute("INSERT OR REPLACE INTO removed (file) VALUES (?)", {inside(a)}))) {
        const QString error = db()->lastError();
        db()->execute("ROLLBACK");
        return finish(false, "cannot delete: " + error);
      }
    }
    if (!db()->execute("COMMIT")) {
      const QString error = db()->lastError();
      db()->execute("ROLLBACK");
      return finish(false, "cannot delete: " + error);
    }
    CrashPoint::reach("photos.delete-committed");
    for (const PhotoAsset& a : doomed) {
      // A row naming a place outside the library loses its row, never that file.
      if (!inside(a).isEmpty() && (QFile::remove(a.filePath()) || !QFileInfo::exists(a.filePath())))
        db()->execute("DELETE FROM removed WHERE file = ?", {inside(a)});
      a.dropCachedThumbnails();
    }
    lock.unlock();
    finish(true, QString());
  });
}

bool PhotoLibrary::setCreationDate(const QString& url, const QDateTime& date) {
  if (denied() || !date.isValid()) return false;
  QMutexLocker lock(&m_mutex);
  const auto a = assetLocked(PhotoAsset::idFromUrl(url));
  if (!a) return false;
  return db()->execute("UPDATE assets SET created = ? WHERE id = ?", {date.toMSecsSinceEpoch(), a->id()});
}

void PhotoLibrary::waitForWork() {
  m_readers.waitForDone();
  m_worker.waitForDone();
}

}  // namespace platform
