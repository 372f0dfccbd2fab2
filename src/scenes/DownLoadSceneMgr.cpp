#include "scenes/DownLoadSceneMgr.h"

#include "common/Helpers.h"
#include "platform/foundation/Log.h"
#include "platform/net/JsonReply.h"

#include <QDir>
#include <QStandardPaths>

#include <cmath>

using platform::SqliteDatabase;

namespace {

// Every column of the per-user table; the only names ever formatted into a statement.
const QStringList& tableColumns() {
  static const QStringList columns = {
      "id",      "scenename", "isDownload", "tipStr",  "tipRGB",  "lightStr", "lightRGB",
      "introduceStr", "introduceRGB", "lightCode", "lightType", "version", "introduceImgPath",
      "bg0",     "bg1",       "bg2",        "bg3",     "bg4",     "bg5",      "bg6",
      "bg7",     "bg8",       "bg9",        "bg10",    "bg11",    "bg12",     "bg13"};
  return columns;
}

bool isColumn(const QString& name) { return tableColumns().contains(name); }

// Server keys in the order of the insert's values after the scene name and the flag.
const QStringList& recordKeys() {
  static const QStringList keys = {
      "light_source", "source_color", "light_name", "index_color", "light_summary", "summary_color",
      "light_code", "device_type", "device_version", "summary_img_path", "nav_img_path",
      "bottom_img_path", "middle_img", "background_img", "left_img1", "left_img2", "left_img3",
      "left_img4", "left_img5", "right_img1", "right_img2", "right_img3", "right_img4", "right_img5"};
  return keys;
}

bool isPathKey(const QString& key) {
  return key.endsWith("_path") || key == "middle_img" || key == "background_img" ||
         key.startsWith("left_img") || key.startsWith("right_img");
}

// A server value as text. Numbers and flags become their decimal text; anything else that is
// not text (null, lists, objects) counts as missing, so no NULL and no "[object]" is stored.
QString textValue(const QVariant& v) {
  switch (v.typeId()) {
    case QMetaType::QString:
      return v.toString();
    case QMetaType::Bool:
      return v.toBool() ? "1" : "0";
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
      return v.toString();
    case QMetaType::Double:
    case QMetaType::Float: {
      const double d = v.toDouble();
      // No JSON number is infinite or NaN. Whole numbers are written in full only when they fit
      // a 64-bit integer: converting one that does not is undefined.
      if (!std::isfinite(d)) return QString();
      if (d == std::floor(d) && d >= -0x1p63 && d < 0x1p63) return QString::number(qint64(d));
      return QString::number(d, 'g', 15);
    }
    default:
      return QString();
  }
}

bool isMap(const QVariant& v) {
  return v.typeId() == QMetaType::QVariantMap || v.typeId() == QMetaType::QVariantHash;
}

}  // namespace

DownLoadSceneMgr& DownLoadSceneMgr::shareInstance() {
  static DownLoadSceneMgr* manager = new DownLoadSceneMgr(
      QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)).filePath("DownLoadScene.db"));
  return *manager;
}

DownLoadSceneMgr::DownLoadSceneMgr(const QString& databasePath) : m_db(std::make_unique<SqliteDatabase>()) {
  if (!m_db->open(databasePath)) qCWarning(lcDb).noquote() << "打开失败" << m_db->lastError();
}

void DownLoadSceneMgr::setDownLoadSceneDB(std::unique_ptr<SqliteDatabase> db) {
  m_db = db ? std::move(db) : std::make_unique<SqliteDatabase>();
}

QString DownLoadSceneMgr::quotedTable() {
  m_table = Helpers::userTableName();
  return Helpers::userTableIdentifier();
}

int DownLoadSceneMgr::countRows(const QString& sql, const QVariantList& values) {
  return m_db->query(sql, values).value(0).value("n").toInt();
}

bool DownLoadSceneMgr::createDownLoadListTable() {
  const QString table = quotedTable();
  if (table.isEmpty()) return false;
  const bool ok = m_db->execute(
      QString("create table if not exists %1 (id integer primary key autoincrement,scenename text,"
              "isDownload text,tipStr text,tipRGB text,lightStr text,lightRGB text,introduceStr text,"
              "introduceRGB text,lightCode text,lightType text,version text,introduceImgPath text,"
              "bg0 text,bg1 text,bg2 text,bg3 text,bg4 text,bg5 text,bg6 text,bg7 text,bg8 text,"
              "bg9 text,bg10 text,bg11 text,bg12 text,bg13 text)")
          .arg(table));
  if (!ok) qCWarning(lcDb).noquote() << "创建表失败!" << m_db->lastError();
  return ok;
}

bool DownLoadSceneMgr::insertDownLoadList(const QVariantMap& record, const QString& andSname,
                                          const QString& andFlag) {
  if (record.isEmpty()) return false;
  const QString table = quotedTable();
  if (table.isEmpty()) return false;
  QVariantList values{andSname.isNull() ? QString("") : andSname, andFlag.isNull() ? QString("") : andFlag};
  for (const QString& key : recordKeys()) {
    const QString v = textValue(record.value(key));
    values.append(v.isNull() ? QString("") : v);
  }
  return m_db->execute(
      QString("insert into %1 (scenename,isDownload,tipStr,tipRGB,lightStr,lightRGB,introduceStr,"
              "introduceRGB,lightCode,lightType,version,introduceImgPath,bg0,bg1,bg2,bg3,bg4,bg5,bg6,"
              "bg7,bg8,bg9,bg10,bg11,bg12,bg13) values "
              "(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)")
          .arg(table),
      values);
}

bool DownLoadSceneMgr::isExsitInList(const QString& name) {
  const QString table = quotedTable();
  if (table.isEmpty()) return false;
  return !m_db->query(QString("select 1 from %1 where lightStr=? limit 1").arg(table), {name}).isEmpty();
}

QString DownLoadSceneMgr::getContent(const QString& value, const QString& ViaKind, const QString& andText) {
  const QString table = quotedTable();
  if (table.isEmpty() || !isColumn(ViaKind) || !isColumn(andText)) return QString();
  // The last matching row wins; a NULL there is left out of its row and reads as null. Only the
  // wanted column is read: the labels ask for one text at a time.
  const auto rows = m_db->query(QString("select %3 from %1 where %2 = ?").arg(table, ViaKind, andText), {value});
  return rows.isEmpty() ? QString() : rows.last().value(andText).toString();
}

bool DownLoadSceneMgr::updateDownLoadFlag(const QString& flag, const QString& andCnname) {
  const QString table = quotedTable();
  if (table.isEmpty()) return false;
  return m_db->execute(QString("update %1 set isDownload = ? where lightStr = ?").arg(table), {flag, andCnname});
}

bool DownLoadSceneMgr::updateColumType(const QString& column, const QString& andContent,
                                       const QString& whereSearch, const QString& andStr) {
  const QString table = quotedTable();
  if (table.isEmpty() || !isColumn(column) || !isColumn(whereSearch) || column == "id") return false;
  return m_db->execute(QString("update %1 set %2 = ? where %3 = ?").arg(table, column, whereSearch),
                       {andContent, andStr});
}

int DownLoadSceneMgr::returnCountWhere(const QString& column, const QString& andSearchText) {
  const QString table = quotedTable();
  if (table.isEmpty() || !isColumn(column)) return 0;
  return countRows(QString("select count(*) as n from %1 where %2 = ?").arg(table, column), {andSearchText});
}

int DownLoadSceneMgr::returnAllCount() {
  const QString table = quotedTable();
  if (table.isEmpty()) return 0;
  return countRows(QString("select count(*) as n from %1").arg(table), {});
}

QList<QVariantMap> DownLoadSceneMgr::returnAllUnDownloadSceneVia(const QString& column, const QString& andText) {
  QList<QVariantMap> entries;
  const QString table = quotedTable();
  if (table.isEmpty() || !isColumn(column)) return entries;
  for (const QVariantMap& row : m_db->query(QString("select * from %1 where %2 = ?").arg(table, column), {andText})) {
    auto text = [&row](const char* c) { return row.value(c, QString("")).toString(); };
    entries.append(QVariantMap{{"name", text("scenename")},
                               {"tipStr", text("tipStr")},
                               {"tipRGB", text("tipRGB")},
                               {"lightStr", text("lightStr")},
                               {"lightRGB", text("lightRGB")},
                               {"introduceStr", text("introduceStr")}});
  }
  return entries;
}

std::optional<int> DownLoadSceneMgr::storeCatalogueReply(const QVariantMap& reply, const QUrl& serverBase) {
  if (!platform::JsonReply::numberEquals(reply.value("code"), 1)) return std::nullopt;
  const QVariant data = reply.value("data");
  if (data.typeId() != QMetaType::QVariantList) return 0;  // absent or not an array: nothing offered
  createDownLoadListTable();
  int inserted = 0;
  const bool inTransaction = m_db->execute("begin");
  for (const QVariant& element : data.toList()) {
    if (!isMap(element)) continue;
    const QVariantMap raw = element.toMap();
    const QString name = textValue(raw.value("light_name"));
    if (name.trimmed().isEmpty()) continue;  // a scene without a name can never be found again
    if (isExsitInList(name)) continue;
    QVariantMap record;
    for (const QString& key : recordKeys()) {
      QString v = textValue(raw.value(key));
      if (v.isNull()) v = "";
      if (isPathKey(key) && !v.isEmpty()) {
        // Kept as the address it resolves to, so what fetches the picture later never sees a
        // raw server path ("../..", "\\host\share", ...) it might take for a file of its own.
        const QUrl url = serverPictureUrl(serverBase, v);
        if (!url.isValid()) qCWarning(lcNet).noquote() << "scene picture path rejected for" << name;
        v = url.isValid() ? url.toString(QUrl::FullyEncoded) : QString("");
      }
      record.insert(key, v);
    }
    if (insertDownLoadList(record, "", "0")) ++inserted;
  }
  if (inTransaction && !m_db->execute("commit")) m_db->execute("rollback");
  return inserted;
}

QUrl DownLoadSceneMgr::serverPictureUrl(const QUrl& serverBase, const QString& path) {
  if (path.trimmed().isEmpty() || !serverBase.isValid() || serverBase.isRelative() || serverBase.host().isEmpty())
    return QUrl();
  // The path is meant to follow the base address directly, so the base is taken as a folder
  // and a leading "/" stays within it.
  QString relative = path.trimmed();
  if (relative.startsWith('/') && !relative.startsWith("//")) relative.remove(0, 1);
  const QUrl rel(relative);
  if (!rel.isValid()) return QUrl();
  QUrl base = serverBase;
  base.setQuery(QString());
  base.setFragment(QString());
  if (!base.path().endsWith('/')) base.setPath(base.path() + '/');
  const QUrl url = base.resolved(rel);
  const int defaultPort = serverBase.scheme().compare("https", Qt::CaseInsensitive) == 0 ? 443 : 80;
  if (url.scheme().compare(serverBase.scheme(), Qt::CaseInsensitive) != 0 ||
      url.host().compare(serverBase.host(), Qt::CaseInsensitive) != 0 ||
      url.port(defaultPort) != serverBase.port(defaultPort) || !url.userInfo().isEmpty())
    return QUrl();
  return url;
}

QString DownLoadSceneMgr::sceneFolderPath(int sceneNumber) {
  if (sceneNumber < 1) return QString();
  // Scene numbers are per user, like the catalogue: each user's pictures have a folder of
  // their own, so one user's download never overwrites another's.
  const QString user = Helpers::userTableName();
  if (user.isEmpty()) return QString();
  return QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
      .filePath(QString("%1/scene_%2").arg(user).arg(sceneNumber));
}

QString DownLoadSceneMgr::scenePictureFile(int sceneNumber, int picture) {
  const QString folder = sceneFolderPath(sceneNumber);
  if (folder.isEmpty() || picture < 0 || picture > 13) return QString();
  const QString name = picture == 0 ? QString("scene_%1_nav.png").arg(sceneNumber)
                                    : QString("scene_%1_bg%2.png").arg(sceneNumber).arg(picture);
  return QDir(folder).filePath(name);
}
