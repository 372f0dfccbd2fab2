/*
 * Keeps the SQLite records in photos.db under the documents directory that tie photo-library
 * assets to uploads and cloud downloads, through one process-wide instance whose public calls take
 * one mutex. Each account has its own table of uploaded asset URLs with a flag, while Downloads,
 * DownloadClaims and AssetFiles, shared by all owners, note what was saved, which program is
 * fetching an item, and which file each URL named. A download pass calls claimDownloads to learn
 * per item whether it is here, being fetched elsewhere, or must be fetched under a fresh asset id,
 * then finishDownloads to record saves and drop its claims. When the library gives assets new
 * URLs, currentUrl and matchRecordsTo move every record to the new URL if the noted file still
 * matches. Multi-step changes run in one write transaction and roll back whole on failure.
 */
#include "media/PhotoManager.h"

#include "common/Helpers.h"
#include "platform/foundation/CrashPoint.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/ProcessMark.h"
#include "platform/photos/PhotoLibrary.h"
#include "platform/sqlite/SqliteDatabase.h"
#include "platform/sqlite/SqliteStatement.h"

#include <QDir>
#include <QFile>
#include <QMutexLocker>
#include <QSet>
#include <QUuid>

#include <algorithm>
#include <functional>

#include <sys/stat.h>

using platform::PhotoAsset;
using platform::PhotoLibrary;
using platform::ProcessMark;
using platform::SqliteDatabase;

namespace {

// Every saved download: one row per save, so an owner and cloud name can have several rows, of
// which decide reads the latest by id.
const char* const kDownloadsTable =
    "create table if not exists Downloads (id integer primary key autoincrement, owner text, cloud text, photo text)";

// What tells a file from another that later takes its name: a rebuilt index leaves the file as
// it was, a new photo saved under a deleted one's name is another file. Its size and the time it
// was last written, to the nanosecond: a copy restored from a backup, or moved to another disk,
// keeps both (the inode it had does not survive that).
struct FileIdentity {
  QVariant inode, size, mtime;  // null when not known (records made before they were noted)
  // Only size and write time decide whether an identity is known; the inode is stored but plays no
  // part here.
  bool known() const { return !size.isNull() && !mtime.isNull(); }
  bool operator==(const FileIdentity& o) const {
    // The inode is not compared, so two identities with equal size and write time but different
    // inodes are equal.
    return size.toLongLong() == o.size.toLongLong() && mtime.toLongLong() == o.mtime.toLongLong();
  }
};

// Gives an identity with all three fields null when the path cannot be stat'ed or is not a regular
// file; lstat means a symbolic link counts as not regular.
FileIdentity identityOf(const QString& path) {
  struct stat st {};
  if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
  // Write time in nanoseconds since the epoch, e.g. 12 s and 500 ns give 12000000500.
  return {qint64(st.st_ino), qint64(st.st_size), qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

// Reads the columns of an AssetFiles row; a row missing a column yields a null field, hence an
// unknown identity.
FileIdentity identityIn(const QVariantMap& row) { return {row.value("inode"), row.value("size"), row.value("mtime")}; }

// Whether the file of `asset` is the one a record noted (by name only when nothing else was).
bool sameFile(const QVariantMap& noted, const PhotoAsset& asset) {
  const FileIdentity before = identityIn(noted);
  // An unknown noted identity passes on the path alone; otherwise the file now at the asset's path
  // must have the noted size and write time.
  return !before.known() || before == identityOf(asset.filePath());
}

}  // namespace

PhotoManager& PhotoManager::shareInstance() {
  static PhotoManager* m = new PhotoManager;  // open for the life of the process
  return *m;
}

PhotoManager::Account PhotoManager::signedInAccount() {
  return {Helpers::returnAlbumNameWithUid(), Helpers::userTableIdentifier()};
}

// When the documents directory is empty or the open fails, the database stays closed and every
// later call that checks isOpen returns false.
PhotoManager::PhotoManager() : m_db(std::make_unique<SqliteDatabase>()) {
  const QString docs = Helpers::documentsDirectory(0);
  QString kept;
  if (docs.isEmpty() || !m_db->openKeepingUnreadableAside(QDir(docs).filePath("photos.db"), &kept)) {
    qCWarning(lcDb).noquote() << "打开失败";
    return;
  }
  // Only transfers use these records, never a screen: they wait out another program's writes.
  m_db->setBusyTimeout(PhotoLibrary::kWriteWaitMs);
  // A non-empty `kept` means the previous file could not be read and was set aside, so the records
  // start empty.
  if (!kept.isEmpty())
    qCWarning(lcDb).noquote() << "PhotoManager: upload records unreadable, kept as" << kept << "- starting fresh ones";
  // Runs without the mutex; construction happens once, inside shareInstance's static initialiser.
  createPhotoTable();
}

PhotoManager::~PhotoManager() = default;

// Callers hold the mutex. The table name goes into the SQL unquoted, so it must already be a valid
// identifier; an empty one fails without touching the database.
bool PhotoManager::createTableOf(const Account& account) {
  if (!m_db->isOpen() || account.table.isEmpty()) return false;
  if (!m_db->execute(
          QString("create table if not exists %1 (id integer primary key autoincrement, photo text, flag text)").arg(account.table))) {
    // A busy failure means another connection holds a lock past the busy timeout, and is logged
    // apart from other errors.
    if (m_db->lastFailureWasBusy())
      qCWarning(lcDb).noquote() << "PhotoManager: photos.db is busy, another program holds it:" << m_db->lastError();
    else
      qCWarning(lcDb).noquote() << "创建表失败!" << m_db->lastError();
    return false;
  }
  return true;
}

bool PhotoManager::createPhotoTable() {
  QMutexLocker lock(&m_mutex);
  return createTableOf(signedInAccount());
}

// Records an upload for the signed-in account and, when the library knows the URL, notes its file;
// a failure to note the file does not change the true result.
bool PhotoManager::insertPhoto(const QString& assetUrl, const QString& andFlag) {
  QMutexLocker lock(&m_mutex);
  const Account account = signedInAccount();
  if (!createTableOf(account) ||
      !m_db->execute(QString("insert into %1 (photo, flag) values (?,?)").arg(account.table), {assetUrl, andFlag}))
    return false;
  if (const auto asset = PhotoLibrary::instance().assetForUrl(assetUrl)) rememberFile(assetUrl, asset->filePath());
  return true;
}

// Empty when the table cannot be made; otherwise every recorded URL, duplicates included, in the
// order the query returns them.
QStringList PhotoManager::getPhotoUrl() {
  QMutexLocker lock(&m_mutex);
  QStringList urls;
  const Account account = signedInAccount();
  if (!createTableOf(account)) return urls;
  for (const QVariantMap& row : m_db->query(QString("select * from %1").arg(account.table)))
    urls.append(row.value("photo").toString());
  return urls;
}

bool PhotoManager::isRecordedIn(const Account& account, const QString& assetUrl) {
  if (!createTableOf(account)) return false;
  auto st = m_db->prepare(QString("select * from %1 where photo=?").arg(account.table));
  // True only if a matching row exists; a prepare, bind or step failure reads as "not recorded".
  return st && st->bindAll({assetUrl}) && st->step();
}

bool PhotoManager::isExsitPhotoAsset(const QString& assetUrl) {
  QMutexLocker lock(&m_mutex);
  return isRecordedIn(signedInAccount(), assetUrl);
}

bool PhotoManager::deleteAssetInTable(const QString& assetUrl) {
  QMutexLocker lock(&m_mutex);
  const Account account = signedInAccount();
  if (!createTableOf(account)) return false;
  // Removes the upload record only; Downloads and AssetFiles rows for the URL stay.
  return m_db->execute(QString("delete from %1 where photo =?").arg(account.table), {assetUrl});
}

bool PhotoManager::createDownloadTables() {
  if (!m_db->isOpen()) return false;
  // Cached after one success for the life of the instance; after a failure the next call tries
  // again.
  if (m_downloadTables) return true;
  if (!m_db->execute(kDownloadsTable) ||
      !m_db->execute("create table if not exists DownloadClaims (owner text not null, cloud text not null,"
                     " holder text not null, asset text not null, primary key (owner, cloud))") ||
      !m_db->execute("create table if not exists AssetFiles (photo text primary key, file text not null, cloud text,"
                     " inode integer, size integer, mtime integer)") ||
      !m_db->execute("create index if not exists AssetFiles_file on AssetFiles (file)"))
    return false;
  // Records of an older version: their files were noted without what tells them apart, or
  // without the id they had first. Upgraded in one transaction, so that programs doing it at
  // once never add a column twice; the id they have now is the first one the records know.
  const auto columns = [this] {
    // Column names of AssetFiles as the database reports them now.
    QSet<QString> names;
    for (const QVariantMap& c : m_db->query("pragma table_info(AssetFiles)")) names.insert(c.value("name").toString());
    return names;
  };
  // Each entry is a column name followed by its type; the name is the part before the first space.
  static const QStringList kAdded{"cloud text", "inode integer", "size integer", "mtime integer"};
  const auto missing = [&](const QSet<QString>& have) {
    return std::any_of(kAdded.begin(), kAdded.end(), [&](const QString& c) { return !have.contains(c.section(' ', 0, 0)); });
  };
  // A cheap check outside any transaction; only when a column seems missing is the write lock
  // taken.
  if (missing(columns())) {
    if (!m_db->beginWrite(PhotoLibrary::kWriteWaitMs)) return false;
    // Read again under the write lock, because another program may have added the columns since
    // the first check.
    const QSet<QString> have = columns();
    platform::CrashPoint::reach("records.upgrading");
    bool ok = true;
    for (const QString& column : kAdded)
      if (ok && !have.contains(column.section(' ', 0, 0)))
        ok = m_db->execute(QString("alter table AssetFiles add column %1").arg(column));
    // Rows noted before the cloud column existed get the id their current URL carries; skipped
    // once a column could not be added.
    for (const QVariantMap& r : ok ? m_db->query("select photo from AssetFiles where cloud is null") : QList<QVariantMap>()) {
      const QString photo = r.value("photo").toString();
      ok = ok && m_db->execute("update AssetFiles set cloud=? where photo=?", {PhotoAsset::idFromUrl(photo), photo});
    }
    // Any failed step, or a failed commit, undoes every added column and filled id together.
    if (!ok || !m_db->execute("COMMIT")) {
      m_db->execute("ROLLBACK");  // lastError() still says why
      return false;
    }
  }
  m_downloadTables = true;
  return true;
}

// Upserts the URL's file path relative to the library root plus its identity; on conflict the path
// and identity are replaced but the first cloud id noted is kept.
bool PhotoManager::rememberFile(const QString& assetUrl, const QString& absolutePath) {
  if (!createDownloadTables()) return false;
  // E.g. root /lib and path /lib/2020/../x.jpg give x.jpg, so the same file is always noted under
  // one spelling.
  const QString file = QDir::cleanPath(QDir(PhotoLibrary::instance().rootPath()).relativeFilePath(absolutePath));
  const FileIdentity id = identityOf(absolutePath);
  return m_db->execute("insert into AssetFiles (photo, file, cloud, inode, size, mtime) values (?,?,?,?,?,?)"
                       " on conflict (photo) do update set file=excluded.file, inode=excluded.inode,"
                       " size=excluded.size, mtime=excluded.mtime, cloud=coalesce(AssetFiles.cloud, excluded.cloud)",
                       {assetUrl, file, PhotoAsset::idFromUrl(assetUrl), id.inode, id.size, id.mtime});
}

// Renames a URL in every per-account table matched by the pattern, in Downloads and in AssetFiles,
// stopping at the first failed update; it opens no transaction, so callers run it inside theirs.
// DownloadClaims is not touched, as it names asset ids rather than URLs.
bool PhotoManager::rebind(const QString& from, const QString& to) {
  qCInfo(lcDb).noquote() << "PhotoManager: the records of" << from << "follow its file to" << to;
  // The backslash escape makes the underscore in the LIKE pattern literal instead of matching any
  // one character.
  for (const QVariantMap& t : m_db->query("select name from sqlite_master where type='table' and name like 'Tesma\\_%' escape '\\'")) {
    if (!m_db->execute(QString("update %1 set photo=? where photo=?").arg(SqliteDatabase::quoteIdentifier(t.value("name").toString())),
                       {to, from}))
      return false;
  }
  return m_db->execute("update Downloads set photo=? where photo=?", {to, from}) &&
         m_db->execute("update AssetFiles set photo=? where photo=?", {to, from});
}

// Resolves a recorded URL to the one the library uses now, or empty when none can be trusted.
// `failed` must be non-null; it is set only when a rebind fails, and left alone otherwise.
QString PhotoManager::currentUrl(const QString& recorded, bool* failed) {
  if (recorded.isEmpty()) return QString();
  auto& library = PhotoLibrary::instance();
  // Still known to the library: nothing to move.
  if (library.assetForUrl(recorded)) return recorded;
  const auto rows = m_db->query("select file, inode, size, mtime from AssetFiles where photo=?", {recorded});
  if (rows.isEmpty()) return QString();
  const auto asset = library.assetForFile(rows.first().value("file").toString());
  // The file noted for the old URL must now belong to an asset and still be the same file;
  // otherwise the record is treated as gone.
  if (!asset || !sameFile(rows.first(), *asset)) return QString();
  if (!rebind(recorded, asset->url())) {
    *failed = true;
    return QString();
  }
  return asset->url();
}

// Maps cloud ids to uploaded URLs: both the id the URL carries now and the first id AssetFiles
// noted, so an upload rebound from an old URL is still found by the id it was sent under. The left
// join keeps uploads that have no AssetFiles row.
QHash<QString, QString> PhotoManager::uploadedAssetsById(const Account& account) {
  QMutexLocker lock(&m_mutex);
  QHash<QString, QString> byId;
  if (!createTableOf(account) || !createDownloadTables()) return byId;
  for (const QVariantMap& r : m_db->query(
           QString("select t.photo, a.cloud from %1 t left join AssetFiles a on a.photo = t.photo").arg(account.table))) {
    const QString url = r.value("photo").toString();
    const QString id = PhotoAsset::idFromUrl(url);
    // A later row with the same id overwrites an earlier one.
    if (!id.isEmpty()) byId.insert(id, url);
    const QString first = r.value("cloud").toString();
    if (!first.isEmpty()) byId.insert(first, url);
  }
  return byId;
}

bool PhotoManager::prepare(const Account& account, QString* error) {
  QMutexLocker lock(&m_mutex);
  QString why;
  if (!account.isValid())
    why = "nobody is signed in";
  else if (!m_db->isOpen())
    why = "photos.db cannot be opened";
  else if (!createTableOf(account) || !createDownloadTables())
    why = m_db->lastError();
  // Checks run in order and the first failing one gives the reason; `error` may be null.
  if (!why.isEmpty() && error) *error = "cannot use the download records: " + why;
  return why.isEmpty();
}

// Records that an item is here: a Downloads row, an upload record with flag "0" when none exists,
// and the file noted when the library knows the URL. Runs inside the caller's transaction.
bool PhotoManager::recordHere(const Account& account, const QString& cloudName, const QString& assetUrl) {
  if (!m_db->execute("insert into Downloads (owner, cloud, photo) values (?,?,?)", {account.owner, cloudName, assetUrl}))
    return false;
  // It is in the cloud already: the uploader must not send it back.
  if (!isRecordedIn(account, assetUrl) &&
      !m_db->execute(QString("insert into %1 (photo, flag) values (?,?)").arg(account.table), {assetUrl, QString("0")}))
    return false;
  if (const auto asset = PhotoLibrary::instance().assetForUrl(assetUrl)) return rememberFile(assetUrl, asset->filePath());
  return true;
}

// Decides, per listed item and in the same order, what this program should do with it, inside one
// write transaction; one failed decision rolls everything back and marks every item Failed with
// the reason.
QList<PhotoManager::Claimed> PhotoManager::claimDownloads(const Account& account, const QList<Listed>& items) {
  QMutexLocker lock(&m_mutex);
  QList<Claimed> out(items.size());
  const auto failAll = [&out](const QString& why) {
    for (Claimed& c : out) c = {Claim::Failed, {}, {}, why};
    return out;
  };
  QString why;
  const QString own = ProcessMark::own(&why);
  // Without a mark of its own the program cannot hold claims, so nothing is decided.
  if (own.isEmpty()) return failAll(why);
  if (!prepare(account, &why)) return failAll(why);
  // Read before the write lock is taken.
  const QHash<QString, QString> uploaded = uploadedAssetsById(account);

  // Claims of programs that are gone: what their saves left is finished first, before the
  // records are locked, so nobody waits on the album meanwhile.
  bool abandoned = false;
  // Only claims of this owner are checked; one holder not alive is enough.
  for (const QVariantMap& c : m_db->query("select distinct holder from DownloadClaims where owner=?", {account.owner}))
    abandoned = abandoned || !ProcessMark::isAlive(c.value("holder").toString());
  // Unfinished, such a save's asset would not be found, and the item would be saved twice.
  if (abandoned && !PhotoLibrary::instance().finishAbandonedSaves())
    return failAll("cannot finish the saves of programs that ended (the photo library's index could not be written)");

  // Logs, undoes the open transaction and fails every item, including those already decided.
  const auto failed = [&] {
    const QString error = "cannot note the download in the records: " + m_db->lastError();
    qCWarning(lcDb).noquote() << "PhotoManager:" << error;
    m_db->execute("ROLLBACK");
    return failAll(error);
  };
  if (!m_db->beginWrite(PhotoLibrary::kWriteWaitMs)) return failed();
  // Items are decided in list order, so a later item sees the claims and Downloads rows an earlier
  // one wrote in this same transaction.
  for (int i = 0; i < items.size(); ++i)
    if (!decide(account, items.at(i), uploaded, own, &out[i])) return failed();
  if (!m_db->execute("COMMIT")) return failed();
  return out;
}

// Tries, in turn: an earlier save of this item, the upload it came from, an existing claim, and
// lastly a new claim. E.g. an item never saved or uploaded, claimed by a gone program whose asset
// id is not in the library, falls through to a new claim that replaces the old row.
bool PhotoManager::decide(const Account& account, const Listed& item, const QHash<QString, QString>& uploaded,
                          const QString& own, Claimed* result) {
  bool failed = false;
  // Saved before and still in the library, perhaps under a URL a rebuilt index gave it.
  const auto saved = m_db->query("select photo from Downloads where owner=? and cloud=? order by id desc limit 1",
                                 {account.owner, item.cloudName});
  if (!saved.isEmpty()) {
    // A rebind failure aborts the whole batch; an empty URL moves on to the next test.
    result->hereAs = currentUrl(saved.first().value("photo").toString(), &failed);
    if (failed) return false;
    if (!result->hereAs.isEmpty()) {
      result->claim = Claim::Here;
      return true;
    }
  }
  // Uploaded from this library: the asset it came from is here.
  result->hereAs = currentUrl(uploaded.value(item.uploadedName), &failed);
  // A missing uploaded name looks up an empty URL, which currentUrl returns as empty.
  if (failed) return false;
  if (!result->hereAs.isEmpty()) {
    result->claim = Claim::Here;
    return recordHere(account, item.cloudName, result->hereAs);
  }
  // DownloadClaims has one row per owner and cloud name.
  const auto claim =
      m_db->query("select holder, asset from DownloadClaims where owner=? and cloud=?", {account.owner, item.cloudName});
  if (!claim.isEmpty()) {
    const QString holder = claim.first().value("holder").toString();
    QString unknown;
    // A live holder is left to finish; an undecidable one is reported with why; only a gone
    // holder's claim is taken over.
    switch (ProcessMark::stateOf(holder, &unknown)) {
      case ProcessMark::State::Alive:
        result->claim = Claim::Busy;
        return true;
      case ProcessMark::State::Unknown:
        result->claim = Claim::Held;
        result->error = "held by a program that cannot be told running or gone (" + unknown + ")";
        return true;
      case ProcessMark::State::Gone:
        break;
    }
    // A gone program's claim: the asset its save made, if any, is the item.
    if (const auto asset = PhotoLibrary::instance().assetWithId(claim.first().value("asset").toString())) {
      // Found by the id the gone holder's save was to use, so its finished save counts as this
      // item's download.
      result->hereAs = asset->url();
      result->claim = Claim::Here;
      return recordHere(account, item.cloudName, result->hereAs) &&
             m_db->execute("delete from DownloadClaims where owner=? and cloud=?", {account.owner, item.cloudName});
    }
  }
  // May hold nothing or be cleared here after the earlier tests left it empty.
  result->hereAs.clear();
  // The fresh id, in upper case without braces, is also what sentAlready collects from claims, so
  // the asset saved under it is not uploaded back.
  result->assetId = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
  result->claim = Claim::Fetch;
  // Replace overwrites a gone holder's row for the same owner and cloud name.
  return m_db->execute("insert or replace into DownloadClaims (owner, cloud, holder, asset) values (?,?,?,?)",
                       {account.owner, item.cloudName, own, result->assetId});
}

// `saved` maps cloud names to the URLs they were saved as; `unsaved` are cloud names given up.
// Only claims held by this program are removed; all writes commit together or not at all.
bool PhotoManager::finishDownloads(const Account& account, const QHash<QString, QString>& saved, const QStringList& unsaved,
                                   QString* error) {
  QMutexLocker lock(&m_mutex);
  QString why;
  const QString own = ProcessMark::own(&why);
  if (own.isEmpty() || !prepare(account, &why)) {
    if (error) *error = why;
    return false;
  }
  // A claim held by another program matches nothing and stays.
  const auto end = [&](const QString& cloudName) {
    return m_db->execute("delete from DownloadClaims where owner=? and cloud=? and holder=?", {account.owner, cloudName, own});
  };
  // A failed begin leaves `ok` false, so no write is tried and the error path runs.
  bool ok = m_db->beginWrite(PhotoLibrary::kWriteWaitMs);
  for (auto it = saved.begin(); ok && it != saved.end(); ++it) ok = recordHere(account, it.key(), it.value()) && end(it.key());
  // Releasing an unsaved item's claim lets a later pass fetch it again.
  for (const QString& cloudName : unsaved) ok = ok && end(cloudName);
  if (ok && m_db->execute("COMMIT")) return true;
  if (error) *error = "cannot record the downloads: " + m_db->lastError();
  qCWarning(lcDb).noquote() << "PhotoManager: cannot record downloads:" << m_db->lastError();
  m_db->execute("ROLLBACK");
  return false;
}

// Fills `sent` with the URLs the account has uploaded and the asset ids of every claim and every
// saved download of any owner. `sent` is cleared first, so a failure leaves a part filled.
bool PhotoManager::sentAlready(const Account& account, Sent* sent, QString* error) {
  QMutexLocker lock(&m_mutex);
  *sent = {};
  QString why;
  // Every row of `sql`'s one column, through `take`; false when they could not all be read.
  const auto each = [this](const QString& sql, const std::function<void(const QString&)>& take) {
    // A null statement means the SQL could not be prepared; a step that stops on an error leaves
    // failed() true.
    const auto q = m_db->prepare(sql);
    while (q && q->step()) take(q->text(0));
    return q && !q->failed();
  };
  // Claims and records of every account: what a download saved is in the cloud already.
  const bool read =
      prepare(account, &why) &&
      each(QString("select photo from %1").arg(account.table), [sent](const QString& url) { sent->urls.insert(url); }) &&
      each("select asset from DownloadClaims", [sent](const QString& id) { sent->ids.insert(id); }) &&
      each("select photo from Downloads", [sent](const QString& url) { sent->ids.insert(PhotoAsset::idFromUrl(url)); });
  if (read) return true;
  // prepare gives its own reason; otherwise the failed read left one in the database's last error.
  if (why.isEmpty()) why = m_db->lastError();
  if (error) *error = "cannot read the upload records: " + why;
  qCWarning(lcDb).noquote() << "PhotoManager: cannot read the upload records:" << why;
  return false;
}

// Makes the signed-in account's records follow the library after its index changed: recorded URLs
// get their file noted or refreshed, and a new URL that took over a vanished recorded URL's file
// inherits its records.
bool PhotoManager::matchRecordsTo(const QList<PhotoAsset>& assets) {
  QMutexLocker lock(&m_mutex);
  const Account account = signedInAccount();
  // Nothing to match: true without making any table.
  if (assets.isEmpty()) return true;
  if (!createTableOf(account) || !createDownloadTables()) return false;
  // Upload records and AssetFiles rows are read once, before the write lock, and not re-read after
  // a rebind.
  QSet<QString> recorded;
  for (const QVariantMap& row : m_db->query(QString("select photo from %1").arg(account.table)))
    recorded.insert(row.value("photo").toString());
  // `noted` finds a row by URL; `byFile` finds every URL once noted at a relative path.
  QHash<QString, QVariantMap> noted;
  QMultiHash<QString, QString> byFile;
  for (const QVariantMap& r : m_db->query("select photo, file, inode, size, mtime from AssetFiles")) {
    noted.insert(r.value("photo").toString(), r);
    byFile.insert(r.value("file").toString(), r.value("photo").toString());
  }
  auto& library = PhotoLibrary::instance();
  const QDir root(library.rootPath());
  // All moves and notes below commit as one.
  if (!m_db->beginWrite(PhotoLibrary::kWriteWaitMs)) return false;
  bool ok = true;
  for (const PhotoAsset& asset : assets) {
    const QString url = asset.url();
    const QString file = QDir::cleanPath(root.relativeFilePath(asset.filePath()));
    // A recorded URL is noted again when it has no file row, its path changed, or the row predates
    // the identity columns.
    if (recorded.contains(url)) {
      const auto it = noted.constFind(url);
      if (it == noted.constEnd() || it->value("file").toString() != file || !identityIn(*it).known())
        ok = rememberFile(url, asset.filePath());
    } else {
      // For an unrecorded URL, an old URL noted at the same path is taken over only if it is
      // recorded, the library no longer knows it, and the file is the same; the first such URL
      // wins.
      for (const QString& before : byFile.values(file)) {
        if (recorded.contains(before) && !library.assetForUrl(before) && sameFile(noted.value(before), asset)) {
          ok = rebind(before, url);
          break;
        }
      }
    }
    // The first failure stops the loop and the whole transaction is undone.
    if (!ok) break;
  }
  // A move half done would leave records naming no asset, or two.
  if (ok && m_db->execute("COMMIT")) return true;
  qCWarning(lcDb).noquote() << "PhotoManager: cannot make the records follow their assets:" << m_db->lastError();
  m_db->execute("ROLLBACK");
  return false;
}
