#include "media/PhotoManager.h"

#include "common/Helpers.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/ProcessMark.h"
#include "platform/photos/PhotoLibrary.h"
#include "platform/sqlite/SqliteDatabase.h"
#include "platform/sqlite/SqliteStatement.h"

#include <QDir>
#include <QSet>
#include <QUuid>

using platform::PhotoAsset;
using platform::PhotoLibrary;
using platform::ProcessMark;
using platform::SqliteDatabase;

PhotoManager& PhotoManager::shareInstance() {
  static PhotoManager* m = new PhotoManager;  // open for the life of the process
  return *m;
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

QString PhotoManager::photoTable() {
  if (!m_db->isOpen()) return QString();
  return Helpers::userTableIdentifier();
}

bool PhotoManager::createPhotoTable() {
  const QString t = photoTable();
  if (t.isNull()) return false;
  if (!m_db->execute(QString("create table if not exists %1 (id integer primary key autoincrement, photo text, flag text)").arg(t))) {
    qCWarning(lcDb).noquote() << "创建表失败!";
    return false;
  }
  return true;
}

bool PhotoManager::insertPhoto(const QString& assetUrl, const QString& andFlag) {
  if (!createPhotoTable()) return false;
  if (!m_db->execute(QString("insert into %1 (photo, flag) values (?,?)").arg(photoTable()), {assetUrl, andFlag})) return false;
  if (const auto asset = PhotoLibrary::instance().assetForUrl(assetUrl)) rememberFile(assetUrl, asset->filePath());
  return true;
}

QStringList PhotoManager::getPhotoUrl() {
  QStringList urls;
  if (!createPhotoTable()) return urls;
  for (const QVariantMap& row : m_db->query(QString("select * from %1").arg(photoTable())))
    urls.append(row.value("photo").toString());
  return urls;
}

bool PhotoManager::isExsitPhotoAsset(const QString& assetUrl) {
  if (!createPhotoTable()) return false;
  auto st = m_db->prepare(QString("select * from %1 where photo=?").arg(photoTable()));
  return st && st->bindAll({assetUrl}) && st->step();
}

bool PhotoManager::deleteAssetInTable(const QString& assetUrl) {
  if (!createPhotoTable()) return false;
  return m_db->execute(QString("delete from %1 where photo =?").arg(photoTable()), {assetUrl});
}

namespace {
const char* const kDownloadsTable =
    "create table if not exists Downloads (id integer primary key autoincrement, owner text, cloud text, photo text)";
}

bool PhotoManager::insertDownload(const QString& cloudName, const QString& assetUrl) {
  const QString owner = Helpers::returnAlbumNameWithUid();
  if (!m_db->isOpen() || owner.isEmpty() || !m_db->execute(kDownloadsTable)) return false;
  return m_db->execute("insert into Downloads (owner, cloud, photo) values (?,?,?)", {owner, cloudName, assetUrl});
}

QString PhotoManager::downloadedAsset(const QString& cloudName) {
  const QString owner = Helpers::returnAlbumNameWithUid();
  if (!m_db->isOpen() || owner.isEmpty() || !m_db->execute(kDownloadsTable)) return QString();
  const auto rows =
      m_db->query("select photo from Downloads where owner=? and cloud=? order by id desc limit 1", {owner, cloudName});
  return rows.isEmpty() ? QString() : rows.first().value("photo").toString();
}

bool PhotoManager::createDownloadTables() {
  return m_db->isOpen() && m_db->execute(kDownloadsTable) &&
         m_db->execute("create table if not exists DownloadClaims (owner text not null, cloud text not null,"
                       " holder text not null, asset text not null, primary key (owner, cloud))") &&
         m_db->execute("create table if not exists AssetFiles (photo text primary key, file text not null)") &&
         m_db->execute("create index if not exists AssetFiles_file on AssetFiles (file)");
}

bool PhotoManager::rememberFile(const QString& assetUrl, const QString& absolutePath) {
  if (!createDownloadTables()) return false;
  const QString file = QDir::cleanPath(QDir(PhotoLibrary::instance().rootPath()).relativeFilePath(absolutePath));
  return m_db->execute("insert or replace into AssetFiles (photo, file) values (?,?)", {assetUrl, file});
}

bool PhotoManager::rebind(const QString& from, const QString& to) {
  const QString t = photoTable();
  if (t.isNull()) return false;
  qCInfo(lcDb).noquote() << "PhotoManager: the records of" << from << "follow its file to" << to;
  return m_db->execute(QString("update %1 set photo=? where photo=?").arg(t), {to, from}) &&
         m_db->execute("update Downloads set photo=? where photo=?", {to, from}) &&
         m_db->execute("update AssetFiles set photo=? where photo=?", {to, from});
}

QString PhotoManager::currentUrl(const QString& recorded) {
  if (recorded.isEmpty()) return QString();
  auto& library = PhotoLibrary::instance();
  if (library.assetForUrl(recorded)) return recorded;
  const auto rows = m_db->query("select file from AssetFiles where photo=?", {recorded});
  if (rows.isEmpty()) return QString();
  const auto asset = library.assetForFile(rows.first().value("file").toString());
  if (!asset || !rebind(recorded, asset->url())) return QString();
  return asset->url();
}

QHash<QString, QString> PhotoManager::uploadedAssetsById() {
  QHash<QString, QString> byId;
  for (const QString& url : getPhotoUrl()) {
    const QString id = PhotoAsset::idFromUrl(url);
    if (!id.isEmpty()) byId.insert(id, url);
  }
  return byId;
}

bool PhotoManager::recordHere(const QString& owner, const QString& cloudName, const QString& assetUrl) {
  const QString t = photoTable();
  if (t.isNull()) return false;
  if (!m_db->execute("insert into Downloads (owner, cloud, photo) values (?,?,?)", {owner, cloudName, assetUrl})) return false;
  // It is in the cloud already: the uploader must not send it back.
  if (!isExsitPhotoAsset(assetUrl) &&
      !m_db->execute(QString("insert into %1 (photo, flag) values (?,?)").arg(t), {assetUrl, QString("0")}))
    return false;
  if (const auto asset = PhotoLibrary::instance().assetForUrl(assetUrl)) return rememberFile(assetUrl, asset->filePath());
  return true;
}

PhotoManager::Claim PhotoManager::claimDownload(const QString& cloudName, const QString& uploadedAs, QString* assetId,
                                                QString* hereAs) {
  const QString owner = Helpers::returnAlbumNameWithUid();
  if (owner.isEmpty() || !createPhotoTable() || !createDownloadTables() || !m_db->execute("BEGIN IMMEDIATE"))
    return Claim::Failed;
  const auto end = [this](Claim claim) {
    if (m_db->execute("COMMIT")) return claim;
    m_db->execute("ROLLBACK");
    return Claim::Failed;
  };
  const auto failed = [this] {
    qCWarning(lcDb).noquote() << "PhotoManager: cannot note a download:" << m_db->lastError();
    m_db->execute("ROLLBACK");
    return Claim::Failed;
  };
  // Saved before and still in the library, perhaps under a URL a rebuilt index gave it.
  const auto saved = m_db->query("select photo from Downloads where owner=? and cloud=? order by id desc limit 1", {owner, cloudName});
  if (!saved.isEmpty()) {
    *hereAs = currentUrl(saved.first().value("photo").toString());
    if (!hereAs->isEmpty()) return end(Claim::Here);
  }
  // Uploaded from this library: the asset it came from is here.
  *hereAs = currentUrl(uploadedAs);
  if (!hereAs->isEmpty()) return recordHere(owner, cloudName, *hereAs) ? end(Claim::Here) : failed();

  const QString own = ProcessMark::own();
  const auto claim = m_db->query("select holder, asset from DownloadClaims where owner=? and cloud=?", {owner, cloudName});
  if (!claim.isEmpty()) {
    if (ProcessMark::isAlive(claim.first().value("holder").toString())) return end(Claim::Busy);
    // The claim of a program that is gone: what its save left is finished first.
    PhotoLibrary::instance().adoptLeftovers();
    if (const auto asset = PhotoLibrary::instance().assetWithId(claim.first().value("asset").toString())) {
      *hereAs = asset->url();
      if (!recordHere(owner, cloudName, *hereAs) ||
          !m_db->execute("delete from DownloadClaims where owner=? and cloud=?", {owner, cloudName}))
        return failed();
      return end(Claim::Here);
    }
  }
  hereAs->clear();
  *assetId = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
  if (!m_db->execute("insert or replace into DownloadClaims (owner, cloud, holder, asset) values (?,?,?,?)",
                     {owner, cloudName, own, *assetId}))
    return failed();
  return end(Claim::Fetch);
}

bool PhotoManager::completeDownload(const QString& cloudName, const QString& assetUrl) {
  const QString owner = Helpers::returnAlbumNameWithUid();
  if (owner.isEmpty() || !createPhotoTable() || !createDownloadTables() || !m_db->execute("BEGIN IMMEDIATE")) return false;
  if (!recordHere(owner, cloudName, assetUrl) ||
      !m_db->execute("delete from DownloadClaims where owner=? and cloud=? and holder=?", {owner, cloudName, ProcessMark::own()}) ||
      !m_db->execute("COMMIT")) {
    qCWarning(lcDb).noquote() << "PhotoManager: cannot record a download:" << m_db->lastError();
    m_db->execute("ROLLBACK");
    return false;
  }
  return true;
}

void PhotoManager::releaseDownload(const QString& cloudName) {
  const QString owner = Helpers::returnAlbumNameWithUid();
  if (owner.isEmpty() || !createDownloadTables()) return;
  m_db->execute("delete from DownloadClaims where owner=? and cloud=? and holder=?", {owner, cloudName, ProcessMark::own()});
}

void PhotoManager::matchRecordsTo(const QList<PhotoAsset>& assets) {
  if (assets.isEmpty() || !createPhotoTable() || !createDownloadTables()) return;
  const QStringList urls = getPhotoUrl();
  const QSet<QString> recorded(urls.begin(), urls.end());
  QHash<QString, QString> fileOf, byFile;
  for (const QVariantMap& r : m_db->query("select photo, file from AssetFiles")) {
    fileOf.insert(r.value("photo").toString(), r.value("file").toString());
    byFile.insert(r.value("file").toString(), r.value("photo").toString());
  }
  auto& library = PhotoLibrary::instance();
  const QDir root(library.rootPath());
  if (!m_db->execute("BEGIN IMMEDIATE")) return;
  for (const PhotoAsset& asset : assets) {
    const QString url = asset.url();
    const QString file = QDir::cleanPath(root.relativeFilePath(asset.filePath()));
    if (recorded.contains(url)) {
      if (fileOf.value(url) != file) m_db->execute("insert or replace into AssetFiles (photo, file) values (?,?)", {url, file});
      continue;
    }
    const QString before = byFile.value(file);
    if (!before.isEmpty() && recorded.contains(before) && !library.assetForUrl(before)) rebind(before, url);
  }
  if (!m_db->execute("COMMIT")) m_db->execute("ROLLBACK");
}
