#include "media/PhotoManager.h"

#include "common/Helpers.h"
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

#include <sys/stat.h>

using platform::PhotoAsset;
using platform::PhotoLibrary;
using platform::ProcessMark;
using platform::SqliteDatabase;

namespace {

const char* const kDownloadsTable =
    "create table if not exists Downloads (id integer primary key autoincrement, owner text, cloud text, photo text)";

// What tells a file from another that later takes its name: a rebuilt index leaves the file as
// it was, a new photo saved under a deleted one's name is another file.
struct FileIdentity {
  QVariant inode, size, mtime;  // null when not known (records made before they were noted)
  bool known() const { return !inode.isNull(); }
  bool operator==(const FileIdentity& o) const {
    return inode.toLongLong() == o.inode.toLongLong() && size.toLongLong() == o.size.toLongLong() &&
           mtime.toLongLong() == o.mtime.toLongLong();
  }
};

FileIdentity identityOf(const QString& path) {
  struct stat st {};
  if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
  return {qint64(st.st_ino), qint64(st.st_size), qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

FileIdentity identityIn(const QVariantMap& row) { return {row.value("inode"), row.value("size"), row.value("mtime")}; }

// Whether the file of `asset` is the one a record noted (by name only when nothing else was).
bool sameFile(const QVariantMap& noted, const PhotoAsset& asset) {
  const FileIdentity before = identityIn(noted);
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

PhotoManager::PhotoManager() : m_db(std::make_unique<SqliteDatabase>()) {
  const QString docs = Helpers::documentsDirectory(0);
  QString kept;
  if (docs.isEmpty() || !m_db->openKeepingUnreadableAside(QDir(docs).filePath("photos.db"), &kept)) {
    qCWarning(lcDb).noquote() << "打开失败";
    return;
  }
  if (!kept.isEmpty())
    qCWarning(lcDb).noquote() << "PhotoManager: upload records unreadable, kept as" << kept << "- starting fresh ones";
  createPhotoTable();
}

PhotoManager::~PhotoManager() = default;

bool PhotoManager::createTableOf(const Account& account) {
  if (!m_db->isOpen() || account.table.isEmpty()) return false;
  if (!m_db->execute(
          QString("create table if not exists %1 (id integer primary key autoincrement, photo text, flag text)").arg(account.table))) {
    qCWarning(lcDb).noquote() << "创建表失败!";
    return false;
  }
  return true;
}

bool PhotoManager::createPhotoTable() {
  QMutexLocker lock(&m_mutex);
  return createTableOf(signedInAccount());
}

bool PhotoManager::insertPhoto(const QString& assetUrl, const QString& andFlag) {
  QMutexLocker lock(&m_mutex);
  const Account account = signedInAccount();
  if (!createTableOf(account) ||
      !m_db->execute(QString("insert into %1 (photo, flag) values (?,?)").arg(account.table), {assetUrl, andFlag}))
    return false;
  if (const auto asset = PhotoLibrary::instance().assetForUrl(assetUrl)) rememberFile(assetUrl, asset->filePath());
  return true;
}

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
  return m_db->execute(QString("delete from %1 where photo =?").arg(account.table), {assetUrl});
}

bool PhotoManager::insertDownload(const QString& cloudName, const QString& assetUrl) {
  QMutexLocker lock(&m_mutex);
  const QString owner = Helpers::returnAlbumNameWithUid();
  if (!m_db->isOpen() || owner.isEmpty() || !m_db->execute(kDownloadsTable)) return false;
  return m_db->execute("insert into Downloads (owner, cloud, photo) values (?,?,?)", {owner, cloudName, assetUrl});
}

QString PhotoManager::downloadedAsset(const QString& cloudName) {
  QMutexLocker lock(&m_mutex);
  const QString owner = Helpers::returnAlbumNameWithUid();
  if (!m_db->isOpen() || owner.isEmpty() || !m_db->execute(kDownloadsTable)) return QString();
  const auto rows =
      m_db->query("select photo from Downloads where owner=? and cloud=? order by id desc limit 1", {owner, cloudName});
  return rows.isEmpty() ? QString() : rows.first().value("photo").toString();
}

bool PhotoManager::createDownloadTables() {
  if (!m_db->isOpen()) return false;
  if (m_downloadTables) return true;
  if (!m_db->execute(kDownloadsTable) ||
      !m_db->execute("create table if not exists DownloadClaims (owner text not null, cloud text not null,"
                     " holder text not null, asset text not null, primary key (owner, cloud))") ||
      !m_db->execute("create table if not exists AssetFiles (photo text primary key, file text not null, cloud text,"
                     " inode integer, size integer, mtime integer)") ||
      !m_db->execute("create index if not exists AssetFiles_file on AssetFiles (file)"))
    return false;
  // Files noted before their identity and first id were: the id they have now is the first one
  // the records know.
  QSet<QString> columns;
  for (const QVariantMap& c : m_db->query("pragma table_info(AssetFiles)")) columns.insert(c.value("name").toString());
  for (const char* column : {"cloud text", "inode integer", "size integer", "mtime integer"}) {
    const QString name = QString(column).section(' ', 0, 0);
    if (!columns.contains(name) && !m_db->execute(QString("alter table AssetFiles add column %1").arg(column))) return false;
  }
  for (const QVariantMap& r : m_db->query("select photo from AssetFiles where cloud is null")) {
    const QString photo = r.value("photo").toString();
    m_db->execute("update AssetFiles set cloud=? where photo=?", {PhotoAsset::idFromUrl(photo), photo});
  }
  m_downloadTables = true;
  return true;
}

bool PhotoManager::rememberFile(const QString& assetUrl, const QString& absolutePath) {
  if (!createDownloadTables()) return false;
  const QString file = QDir::cleanPath(QDir(PhotoLibrary::instance().rootPath()).relativeFilePath(absolutePath));
  const FileIdentity id = identityOf(absolutePath);
  return m_db->execute("insert into AssetFiles (photo, file, cloud, inode, size, mtime) values (?,?,?,?,?,?)"
                       " on conflict (photo) do update set file=excluded.file, inode=excluded.inode,"
                       " size=excluded.size, mtime=excluded.mtime, cloud=coalesce(AssetFiles.cloud, excluded.cloud)",
                       {assetUrl, file, PhotoAsset::idFromUrl(assetUrl), id.inode, id.size, id.mtime});
}

bool PhotoManager::rebind(const QString& from, const QString& to) {
  qCInfo(lcDb).noquote() << "PhotoManager: the records of" << from << "follow its file to" << to;
  for (const QVariantMap& t : m_db->query("select name from sqlite_master where type='table' and name like 'Tesma\\_%' escape '\\'")) {
    if (!m_db->execute(QString("update %1 set photo=? where photo=?").arg(SqliteDatabase::quoteIdentifier(t.value("name").toString())),
                       {to, from}))
      return false;
  }
  return m_db->execute("update Downloads set photo=? where photo=?", {to, from}) &&
         m_db->execute("update AssetFiles set photo=? where photo=?", {to, from});
}

QString PhotoManager::currentUrl(const QString& recorded) {
  if (recorded.isEmpty()) return QString();
  auto& library = PhotoLibrary::instance();
  if (library.assetForUrl(recorded)) return recorded;
  const auto rows = m_db->query("select file, inode, size, mtime from AssetFiles where photo=?", {recorded});
  if (rows.isEmpty()) return QString();
  const auto asset = library.assetForFile(rows.first().value("file").toString());
  if (!asset || !sameFile(rows.first(), *asset) || !rebind(recorded, asset->url())) return QString();
  return asset->url();
}

QHash<QString, QString> PhotoManager::uploadedAssetsById(const Account& account) {
  QMutexLocker lock(&m_mutex);
  QHash<QString, QString> byId;
  if (!createTableOf(account) || !createDownloadTables()) return byId;
  for (const QVariantMap& r : m_db->query(
           QString("select t.photo, a.cloud from %1 t left join AssetFiles a on a.photo = t.photo").arg(account.table))) {
    const QString url = r.value("photo").toString();
    const QString id = PhotoAsset::idFromUrl(url);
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
  if (!why.isEmpty() && error) *error = "cannot use the download records: " + why;
  return why.isEmpty();
}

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

QList<PhotoManager::Claimed> PhotoManager::claimDownloads(const Account& account, const QList<Listed>& items) {
  QMutexLocker lock(&m_mutex);
  QList<Claimed> out(items.size());
  const auto failAll = [&out](const QString& why) {
    for (Claimed& c : out) c = {Claim::Failed, {}, {}, why};
    return out;
  };
  QString why;
  const QString own = ProcessMark::own(&why);
  if (own.isEmpty()) return failAll(why);
  if (!prepare(account, &why)) return failAll(why);
  const QHash<QString, QString> uploaded = uploadedAssetsById(account);
  auto& library = PhotoLibrary::instance();

  // Claims of programs that are gone: what their saves left is finished first, before the
  // records are locked, so nobody waits on the album meanwhile.
  bool abandoned = false;
  for (const QVariantMap& c : m_db->query("select distinct holder from DownloadClaims where owner=?", {account.owner}))
    abandoned = abandoned || !ProcessMark::isAlive(c.value("holder").toString());
  if (abandoned) library.finishAbandonedSaves();

  if (!m_db->execute("BEGIN IMMEDIATE")) return failAll("cannot note the download in the records: " + m_db->lastError());
  const auto failed = [&] {
    const QString error = "cannot note the download in the records: " + m_db->lastError();
    qCWarning(lcDb).noquote() << "PhotoManager:" << error;
    m_db->execute("ROLLBACK");
    return failAll(error);
  };
  for (int i = 0; i < items.size(); ++i) {
    const Listed& item = items.at(i);
    Claimed& result = out[i];
    // Saved before and still in the library, perhaps under a URL a rebuilt index gave it.
    const auto saved = m_db->query("select photo from Downloads where owner=? and cloud=? order by id desc limit 1",
                                   {account.owner, item.cloudName});
    if (!saved.isEmpty()) {
      result.hereAs = currentUrl(saved.first().value("photo").toString());
      if (!result.hereAs.isEmpty()) {
        result.claim = Claim::Here;
        continue;
      }
    }
    // Uploaded from this library: the asset it came from is here.
    result.hereAs = currentUrl(uploaded.value(item.uploadedName));
    if (!result.hereAs.isEmpty()) {
      if (!recordHere(account, item.cloudName, result.hereAs)) return failed();
      result.claim = Claim::Here;
      continue;
    }
    const auto claim =
        m_db->query("select holder, asset from DownloadClaims where owner=? and cloud=?", {account.owner, item.cloudName});
    if (!claim.isEmpty()) {
      if (ProcessMark::isAlive(claim.first().value("holder").toString())) {
        result.claim = Claim::Busy;
        continue;
      }
      // A gone program's claim: the asset its save made, if any, is the item.
      if (const auto asset = library.assetWithId(claim.first().value("asset").toString())) {
        result.hereAs = asset->url();
        if (!recordHere(account, item.cloudName, result.hereAs) ||
            !m_db->execute("delete from DownloadClaims where owner=? and cloud=?", {account.owner, item.cloudName}))
          return failed();
        result.claim = Claim::Here;
        continue;
      }
    }
    result.hereAs.clear();
    result.assetId = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    if (!m_db->execute("insert or replace into DownloadClaims (owner, cloud, holder, asset) values (?,?,?,?)",
                       {account.owner, item.cloudName, own, result.assetId}))
      return failed();
    result.claim = Claim::Fetch;
  }
  if (!m_db->execute("COMMIT")) return failed();
  return out;
}

bool PhotoManager::finishDownloads(const Account& account, const QHash<QString, QString>& saved, const QStringList& unsaved,
                                   QString* error) {
  QMutexLocker lock(&m_mutex);
  QString why;
  const QString own = ProcessMark::own(&why);
  if (own.isEmpty() || !prepare(account, &why)) {
    if (error) *error = why;
    return false;
  }
  const auto end = [&](const QString& cloudName) {
    return m_db->execute("delete from DownloadClaims where owner=? and cloud=? and holder=?", {account.owner, cloudName, own});
  };
  bool ok = m_db->execute("BEGIN IMMEDIATE");
  for (auto it = saved.begin(); ok && it != saved.end(); ++it) ok = recordHere(account, it.key(), it.value()) && end(it.key());
  for (const QString& cloudName : unsaved) ok = ok && end(cloudName);
  if (ok && m_db->execute("COMMIT")) return true;
  if (error) *error = "cannot record the downloads: " + m_db->lastError();
  qCWarning(lcDb).noquote() << "PhotoManager: cannot record downloads:" << m_db->lastError();
  m_db->execute("ROLLBACK");
  return false;
}

void PhotoManager::matchRecordsTo(const QList<PhotoAsset>& assets) {
  QMutexLocker lock(&m_mutex);
  const Account account = signedInAccount();
  if (assets.isEmpty() || !createTableOf(account) || !createDownloadTables()) return;
  QSet<QString> recorded;
  for (const QVariantMap& row : m_db->query(QString("select photo from %1").arg(account.table)))
    recorded.insert(row.value("photo").toString());
  QHash<QString, QVariantMap> noted;
  QMultiHash<QString, QString> byFile;
  for (const QVariantMap& r : m_db->query("select photo, file, inode, size, mtime from AssetFiles")) {
    noted.insert(r.value("photo").toString(), r);
    byFile.insert(r.value("file").toString(), r.value("photo").toString());
  }
  auto& library = PhotoLibrary::instance();
  const QDir root(library.rootPath());
  if (!m_db->execute("BEGIN IMMEDIATE")) return;
  for (const PhotoAsset& asset : assets) {
    const QString url = asset.url();
    const QString file = QDir::cleanPath(root.relativeFilePath(asset.filePath()));
    if (recorded.contains(url)) {
      const auto it = noted.constFind(url);
      if (it == noted.constEnd() || it->value("file").toString() != file || !identityIn(*it).known())
        rememberFile(url, asset.filePath());
      continue;
    }
    for (const QString& before : byFile.values(file)) {
      if (recorded.contains(before) && !library.assetForUrl(before) && sameFile(noted.value(before), asset)) {
        rebind(before, url);
        break;
      }
    }
  }
  if (!m_db->execute("COMMIT")) m_db->execute("ROLLBACK");
}
