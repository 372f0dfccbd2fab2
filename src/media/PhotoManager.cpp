#include "media/PhotoManager.h"

#include "common/Helpers.h"
#include "platform/foundation/Log.h"
#include "platform/sqlite/SqliteDatabase.h"
#include "platform/sqlite/SqliteStatement.h"

#include <QDir>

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
  return m_db->execute(QString("insert into %1 (photo, flag) values (?,?)").arg(photoTable()), {assetUrl, andFlag});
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
