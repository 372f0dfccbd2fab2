#include "scenes/DownLoadSceneMgr.h"

#include "common/Helpers.h"
#include "platform/foundation/Log.h"
#include "platform/net/JsonReply.h"
#include "platform/sqlite/SqliteStatement.h"

#include <QCoreApplication>
#include <QDir>
#include <QHostAddress>
#include <QPointer>
#include <QSet>
#include <QStandardPaths>
#include <QThreadPool>

#include <cmath>

using platform::SqliteDatabase;

namespace {

const char* kCreateTable =
    "create table if not exists %1 (id integer primary key autoincrement,scenename text,"
    "isDownload text,tipStr text,tipRGB text,lightStr text,lightRGB text,introduceStr text,"
    "introduceRGB text,lightCode text,lightType text,version text,introduceImgPath text,"
    "bg0 text,bg1 text,bg2 text,bg3 text,bg4 text,bg5 text,bg6 text,bg7 text,bg8 text,"
    "bg9 text,bg10 text,bg11 text,bg12 text,bg13 text)";

const char* kInsertRow =
    "insert into %1 (scenename,isDownload,tipStr,tipRGB,lightStr,lightRGB,introduceStr,"
    "introduceRGB,lightCode,lightType,version,introduceImgPath,bg0,bg1,bg2,bg3,bg4,bg5,bg6,"
    "bg7,bg8,bg9,bg10,bg11,bg12,bg13) values "
    "(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)";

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

// A row as the not-downloaded list carries it; a NULL column reads as "".
QVariantMap undownloadedEntry(const QVariantMap& row) {
  auto text = [&row](const char* c) { return row.value(c, QString("")).toString(); };
  return {{"name", text("scenename")}, {"tipStr", text("tipStr")},     {"tipRGB", text("tipRGB")},
          {"lightStr", text("lightStr")}, {"lightRGB", text("lightRGB")}, {"introduceStr", text("introduceStr")}};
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
  const bool ok = m_db->execute(QString(kCreateTable).arg(table));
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
  return m_db->execute(QString(kInsertRow).arg(table), values);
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
  for (const QVariantMap& row : m_db->query(QString("select * from %1 where %2 = ?").arg(table, column), {andText}))
    entries.append(undownloadedEntry(row));
  return entries;
}

namespace {

// The columns scenes are looked up by, each with an index: a catalogue of thousands of scenes
// is searched by name, scene name and flag without reading the whole table.
void ensureIndexes(SqliteDatabase& db, const QString& tableName) {
  for (const char* column : {"lightStr", "scenename", "isDownload"}) {
    db.execute(QString("create index if not exists %1 on %2 (%3)")
                   .arg(SqliteDatabase::quoteIdentifier(tableName + "_" + column),
                        SqliteDatabase::quoteIdentifier(tableName), column));
  }
}

// The values of one insert: the scene name, the flag, then the record's texts in the order of
// recordKeys(), picture paths kept relative to the server.
QVariantList rowValues(const QVariantMap& raw, const QString& name, const QUrl& serverBase) {
  QVariantList values{QString(""), QString("0")};
  for (const QString& key : recordKeys()) {
    QString v = textValue(raw.value(key));
    if (v.isNull()) v = "";
    if (isPathKey(key) && !v.isEmpty()) {
      // Kept as the clean path on the server it resolves to ("../..", "\\host\share" and full
      // addresses never reach the table as given); the server's address is put in front when
      // the picture is fetched, so a later change of that address leaves it usable.
      const QString kept = DownLoadSceneMgr::serverRelativePath(serverBase, v);
      if (kept.isEmpty()) qCWarning(lcNet).noquote() << "scene picture path rejected for" << name;
      v = kept.isEmpty() ? QString("") : kept;
    }
    values.append(v);
  }
  return values;
}

// One pass of a reply into `db`: the names stored are read once, and every new scene goes in
// within one transaction. Touches nothing but `db`, so it may run on any thread.
std::optional<int> storeReply(SqliteDatabase& db, const QString& tableName, const QVariantMap& reply,
                              const QUrl& serverBase) {
  if (!platform::JsonReply::numberEquals(reply.value("code"), 1)) return std::nullopt;
  const QVariant data = reply.value("data");
  if (data.typeId() != QMetaType::QVariantList || tableName.isEmpty()) return 0;  // nothing offered
  const QString table = SqliteDatabase::quoteIdentifier(tableName);
  if (!db.execute(QString(kCreateTable).arg(table))) return 0;
  ensureIndexes(db, tableName);
  QSet<QString> known;
  if (auto names = db.prepare(QString("select lightStr from %1").arg(table))) {
    while (names->step()) known.insert(names->text(0));
  }
  QList<QVariantList> rows;
  for (const QVariant& element : data.toList()) {
    if (!isMap(element)) continue;
    const QVariantMap raw = element.toMap();
    const QString name = textValue(raw.value("light_name"));
    if (name.trimmed().isEmpty()) continue;  // a scene without a name can never be found again
    if (known.contains(name)) continue;
    known.insert(name);
    rows.append(rowValues(raw, name, serverBase));
  }
  if (rows.isEmpty()) return 0;
  if (!db.execute("begin")) return 0;
  int inserted = 0;
  if (auto insert = db.prepare(QString(kInsertRow).arg(table))) {
    for (const QVariantList& values : rows) {
      insert->reset();
      if (insert->bindAll(values)) {
        insert->step();
        if (!insert->failed()) ++inserted;
      }
    }
  }
  if (!db.execute("commit")) {
    db.execute("rollback");
    return 0;
  }
  return inserted;
}

QList<qint64> undownloadedIds(SqliteDatabase& db, const QString& tableName) {
  QList<qint64> ids;
  if (tableName.isEmpty()) return ids;
  auto rows = db.prepare(QString("select id from %1 where isDownload = '0' order by id")
                             .arg(SqliteDatabase::quoteIdentifier(tableName)));
  while (rows && rows->step()) ids.append(rows->integer(0));
  return ids;
}

}  // namespace

std::optional<int> DownLoadSceneMgr::storeCatalogueReply(const QVariantMap& reply, const QUrl& serverBase) {
  m_table = Helpers::userTableName();
  return storeReply(*m_db, m_table, reply, serverBase);
}

void DownLoadSceneMgr::storeCatalogueReplyInBackground(const QVariantMap& reply, const QUrl& serverBase,
                                                       QObject* context, StoredHandler done) {
  const QString tableName = Helpers::userTableName();
  m_table = tableName;
  const QVariant data = reply.value("data");
  const bool large = data.typeId() == QMetaType::QVariantList && data.toList().size() > kInlineRecords;
  if (!large) {
    const std::optional<int> inserted = storeReply(*m_db, tableName, reply, serverBase);
    done(inserted, inserted ? undownloadedIds(*m_db, tableName) : QList<qint64>());
    return;
  }
  // A connection of its own on a worker thread; the reply is let go there too, so neither its
  // storing nor its freeing holds up the screen.
  const QString path = m_db->path();
  QThreadPool::globalInstance()->start([reply = QVariantMap(reply), serverBase, tableName, path, context = QPointer<QObject>(context),
                                        done = std::move(done)]() mutable {
    std::optional<int> inserted = 0;
    QList<qint64> ids;
    {
      SqliteDatabase db;
      if (db.open(path)) {
        inserted = storeReply(db, tableName, reply, serverBase);
        if (inserted) ids = undownloadedIds(db, tableName);
      }
    }
    reply = QVariantMap();
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [context, tableName, inserted, ids = std::move(ids), done = std::move(done)] {
          // The screen that asked is gone, or another user signed in meanwhile.
          if (!context || Helpers::userTableName() != tableName) return;
          done(inserted, ids);
        },
        Qt::QueuedConnection);
  });
}

QList<qint64> DownLoadSceneMgr::returnUnDownloadedIds() {
  m_table = Helpers::userTableName();
  return undownloadedIds(*m_db, m_table);
}

QVariantMap DownLoadSceneMgr::unDownloadedEntry(qint64 id) {
  const QString table = quotedTable();
  if (table.isEmpty()) return {};
  const auto rows = m_db->query(
      QString("select scenename,tipStr,tipRGB,lightStr,lightRGB,introduceStr from %1 where id = ?").arg(table), {id});
  return rows.isEmpty() ? QVariantMap() : undownloadedEntry(rows.first());
}

namespace {

int portOf(const QUrl& url) { return url.port(url.scheme().compare("https", Qt::CaseInsensitive) == 0 ? 443 : 80); }

bool isLoopbackName(const QString& host) {
  return host.compare("localhost", Qt::CaseInsensitive) == 0 || QHostAddress(host).isLoopback();
}

// The same server: same scheme and port, and the same host (any two names of this machine's
// loopback count as one).
bool sameServer(const QUrl& a, const QUrl& b) {
  if (a.scheme().compare(b.scheme(), Qt::CaseInsensitive) != 0 || portOf(a) != portOf(b)) return false;
  if (a.host().compare(b.host(), Qt::CaseInsensitive) == 0) return true;
  return isLoopbackName(a.host()) && isLoopbackName(b.host());
}

// The base address as the folder paths are resolved in.
QUrl baseFolder(const QUrl& serverBase) {
  QUrl base = serverBase;
  base.setQuery(QString());
  base.setFragment(QString());
  base.setUserInfo(QString());
  if (!base.path().endsWith('/')) base.setPath(base.path() + '/');
  return base;
}

}  // namespace

QUrl DownLoadSceneMgr::serverPictureUrl(const QUrl& serverBase, const QString& path) {
  if (path.trimmed().isEmpty() || !serverBase.isValid() || serverBase.isRelative() || serverBase.host().isEmpty())
    return QUrl();
  QString relative = path.trimmed();
  const QUrl asGiven(relative);
  if (!asGiven.isValid()) return QUrl();
  const QUrl base = baseFolder(serverBase);
  if (!asGiven.isRelative()) {
    // A full address, as rows stored by earlier versions hold: followed only on the server
    // in use now, reached by the name it is known by now.
    if (!sameServer(asGiven, serverBase) || !asGiven.userInfo().isEmpty()) return QUrl();
    QUrl url = asGiven;
    url.setScheme(base.scheme());
    url.setHost(base.host());
    url.setFragment(QString());
    return url;
  }
  // The path is meant to follow the base address directly, so the base is taken as a folder
  // and a leading "/" stays within it.
  if (relative.startsWith('/') && !relative.startsWith("//")) relative.remove(0, 1);
  const QUrl url = base.resolved(QUrl(relative));
  if (!sameServer(url, serverBase) || url.host().compare(serverBase.host(), Qt::CaseInsensitive) != 0 ||
      !url.userInfo().isEmpty())
    return QUrl();
  return url;
}

QString DownLoadSceneMgr::serverRelativePath(const QUrl& serverBase, const QString& path) {
  const QUrl url = serverPictureUrl(serverBase, path);
  if (!url.isValid()) return QString();
  const QString folder = baseFolder(serverBase).path(QUrl::FullyEncoded);
  const QString full = url.path(QUrl::FullyEncoded);
  if (!full.startsWith(folder)) return QString();  // above the base address
  const QString rest = full.mid(folder.size());
  if (rest.isEmpty() || rest.startsWith('/')) return QString();
  return '/' + rest + (url.hasQuery() ? '?' + url.query(QUrl::FullyEncoded) : QString());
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
