#include "platform/photos/PhotoLibrary.h"

#include "platform/foundation/Config.h"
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
#include <QSaveFile>
#include <QStandardPaths>
#include <QUuid>

#include <algorithm>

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
}  // namespace

// What a save writes: encoded picture bytes, or a video file to copy.
struct PhotoLibrary::Stored {
  QImage image;  // encoded on the worker when set
  int exifOrientation = 1;
  QByteArray bytes;
  QString videoSource;
  QString ext = "JPG";
  QString type = PhotoAsset::kTypePhoto;
  bool inAlbum = true;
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
  if (!m_db->open(path)) return m_db.get();
  m_db->execute("CREATE TABLE IF NOT EXISTS albums (id INTEGER PRIMARY KEY AUTOINCREMENT, title TEXT NOT NULL,"
                " folder TEXT NOT NULL)");
  m_db->execute("CREATE TABLE IF NOT EXISTS assets (seq INTEGER PRIMARY KEY AUTOINCREMENT,"
                " id TEXT NOT NULL UNIQUE, album INTEGER, file TEXT NOT NULL, ext TEXT NOT NULL,"
                " type TEXT NOT NULL, created INTEGER NOT NULL, duration REAL, orientation INTEGER NOT NULL,"
                " width INTEGER, height INTEGER)");
  m_db->execute("CREATE INDEX IF NOT EXISTS assets_album ON assets (album, seq)");
  return m_db.get();
}

std::optional<PhotoAlbum> PhotoLibrary::firstAlbumLocked(const QString& title) const {
  const auto rows = db()->query("SELECT id, title, folder FROM albums WHERE title = ? ORDER BY id LIMIT 1", {title});
  if (rows.isEmpty()) return std::nullopt;
  const QVariantMap& r = rows.first();
  return PhotoAlbum{r.value("title").toString(), QDir(rootPath()).filePath(r.value("folder").toString()),
                    r.value("id").toLongLong()};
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

PhotoAlbum PhotoLibrary::album(const QString& title) const {
  QMutexLocker lock(&m_mutex);
  return firstAlbumLocked(title).value_or(PhotoAlbum{title, QString(), 0});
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
    if (auto existing = firstAlbumLocked(title)) {
      kind = AlbumAnswer::Exists;
      made = *existing;
    } else if (auto added = addAlbumLocked(title, &error)) {
      made = *added;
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
  a.m_filePath = QDir(rootPath()).filePath(r.value("file").toString());
  return a;
}

QList<PhotoAsset> PhotoLibrary::assetsLocked(qint64 albumId) const {
  // Columns by position and the root resolved once: an album of thousands is read in one pass.
  QList<PhotoAsset> out;
  const auto q = db()->prepare("SELECT id, type, ext, created, duration, orientation, width, height, file"
                               " FROM assets WHERE album = ? ORDER BY seq");
  if (!q || !q->bind(1, albumId)) return out;
  const QString root = rootPath() + '/';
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
  return out;
}

QList<PhotoAsset> PhotoLibrary::assets(const PhotoAlbum& album) const {
  if (denied() || album.id == 0) return {};
  QMutexLocker lock(&m_mutex);
  return assetsLocked(album.id);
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
  if (denied()) return std::nullopt;
  QMutexLocker lock(&m_mutex);
  return assetLocked(PhotoAsset::idFromUrl(url));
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

QString PhotoLibrary::store(const QString& albumTitle, const Stored& item, QString* error) {
  QByteArray bytes = item.bytes;
  int orientation = item.exifOrientation;
  QSize stored;
  if (!item.image.isNull()) {
    bytes = JpegCodec::encode(item.image, JpegCodec::kDefaultQuality, orientation, error);
    if (bytes.isEmpty()) return {};
    stored = item.image.size();
  } else if (item.videoSource.isEmpty()) {
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    stored = reader.size();
    if (!reader.canRead() || !stored.isValid()) {
      *error = "the data is no picture";
      return {};
    }
    orientation = exifFromTransformation(reader.transformation());
  } else if (!QFileInfo(item.videoSource).isFile()) {
    *error = "no video file at " + item.videoSource;
    return {};
  }

  QMutexLocker lock(&m_mutex);
  std::optional<PhotoAlbum> album;
  if (item.inAlbum) {
    album = firstAlbumLocked(albumTitle);
    if (!album) album = addAlbumLocked(albumTitle, error);
    if (!album) return {};
  }
  lock.unlock();  // writing a large file must not hold up readers of the index
  const QDir root(rootPath());
  const QString dir = album ? album->path : root.path();
  if (!QDir().mkpath(dir)) {
    *error = "cannot create " + dir;
    return {};
  }
  const QDateTime now = QDateTime::currentDateTime();
  const QString prefix = item.type == PhotoAsset::kTypeVideo ? "VID_" : "IMG_";
  const QString stamp = prefix + now.toString("yyyyMMdd_HHmmss");
  QString path = QDir(dir).filePath(stamp + "." + item.ext.toLower());
  for (int n = 2; QFileInfo::exists(path); ++n)
    path = QDir(dir).filePath(QString("%1_%2.%3").arg(stamp).arg(n).arg(item.ext.toLower()));

  bool written = false;
  if (item.videoSource.isEmpty()) {
    QSaveFile file(path);
    written = file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
  } else {
    written = QFile::copy(item.videoSource, path);
  }
  if (!written) {
    QFile::remove(path);
    *error = "cannot write " + path;
    return {};
  }
  lock.relock();
  const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
  const QVariant width = stored.isValid() ? QVariant(stored.width()) : QVariant();
  const QVariant height = stored.isValid() ? QVariant(stored.height()) : QVariant();
  if (!db()->execute("INSERT INTO assets (id, album, file, ext, type, created, duration, orientation, width, height)"
                     " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                     {id, album ? QVariant(album->id) : QVariant(), root.relativeFilePath(path), item.ext, item.type,
                      now.toMSecsSinceEpoch(), QVariant(), orientation, width, height})) {
    QFile::remove(path);
    *error = "cannot index the asset: " + db()->lastError();
    return {};
  }
  return PhotoAsset::urlFor(id, item.ext);
}

void PhotoLibrary::saveOnWorker(const QString& albumTitle, std::shared_ptr<Stored> item, SaveCallback done,
                                QObject* context) {
  if (denied()) {
    answer([done = std::move(done)] { if (done) done(QString(), kDeniedError); }, context);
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
                             QObject* context) {
  if (image.isNull()) {
    answer([done = std::move(done)] { if (done) done(QString(), "no picture to save"); }, context);
    return;
  }
  auto item = std::make_shared<Stored>();
  item->image = image;
  item->exifOrientation = exifOrientation;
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
    db()->execute("BEGIN");
    for (const PhotoAsset& a : doomed) {
      if (!db()->execute("DELETE FROM assets WHERE id = ?", {a.id()})) {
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
    for (const PhotoAsset& a : doomed) {
      QFile::remove(a.filePath());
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
