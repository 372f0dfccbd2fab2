/*
 * A process-wide registry of device records kept in SQLite, in a per-user table named by
 * Helpers::userTableIdentifier(). The constructor opens devices.db in the documents directory.
 * Every operation first asks table(), which is null while the database is not open, and then fails
 * or returns empty. Column names from callers are accepted only from the eight in deviceColumns()
 * and are quoted; values are always bound as parameters.
 */
#include "device/FMDBManager.h"

#include "common/Helpers.h"
#include "platform/foundation/Log.h"
#include "platform/sqlite/SqliteDatabase.h"
#include "platform/sqlite/SqliteStatement.h"

#include <QDir>

using platform::SqliteDatabase;

namespace {
// Text of a column, with a missing (NULL) value read as "".
QString textOf(const QVariantMap& row, const QString& column) {
  const QString v = row.value(column).toString();
  // toString() gives a null QString for a missing or NULL column; this turns it into a non-null
  // empty string.
  return v.isNull() ? QString("") : v;
}
}  // namespace

FMDBManager& FMDBManager::shareInstance() {
  static FMDBManager* m = new FMDBManager;  // open for the life of the process
  return *m;
}

FMDBManager::FMDBManager() {
  auto db = std::make_unique<SqliteDatabase>();
  const QString docs = Helpers::documentsDirectory(0);
  QString kept;
  // With no documents directory the database stays unopened, so table() is null and every call
  // below fails. When an unreadable file is set aside, `kept` names where it went and a fresh
  // registry is started.
  if (!docs.isEmpty() && db->openKeepingUnreadableAside(QDir(docs).filePath("devices.db"), &kept) && !kept.isEmpty())
    qCWarning(lcDb).noquote() << "FMDBManager: device registry unreadable, kept as" << kept << "- starting a fresh one";
  m_db = std::move(db);
}

FMDBManager::~FMDBManager() = default;

// Replaces the database that every later call uses; table() then follows the new one's open state.
void FMDBManager::setDeviceDB(std::unique_ptr<SqliteDatabase> db) { m_db = std::move(db); }

const QStringList& FMDBManager::deviceColumns() {
  static const QStringList columns = {"name",         "batlevel",  "led_mode", "product_type",
                                      "serial",       "type_version", "isConnect", "led_intensity"};
  return columns;
}

QString FMDBManager::table() const {
  if (!m_db || !m_db->isOpen()) return QString();
  // Callers test the null QString with isNull(), so an empty table name would not count as closed.
  return Helpers::userTableIdentifier();
}

bool FMDBManager::exec(const QString& sql, const QVariantList& values) { return m_db->execute(sql, values); }

bool FMDBManager::exists(const QString& sql, const QVariantList& values) {
  auto stmt = m_db->prepare(sql);
  if (!stmt || !stmt->bindAll(values)) return false;
  // True when the query yields at least one row; a prepare or bind failure reads as false.
  return stmt->step();
}

bool FMDBManager::createDeviceTable() {
  const QString t = table();
  if (t.isNull()) return false;
  // Does nothing when the table already exists.
  return exec(QString("create table if not exists %1 (id integer primary key autoincrement, name text, "
                      "batlevel text, led_mode text, product_type text, serial text, type_version text, "
                      "isConnect text, led_intensity text)")
                  .arg(t),
              {});
}

bool FMDBManager::InsertDeviceInfo(const QVariantMap& record) {
  const QString t = table();
  if (t.isNull()) return false;
  QVariantList values;
  // Values are bound in deviceColumns() order, the same order the insert names its columns; a
  // field missing from the record is stored as "".
  for (const QString& c : deviceColumns()) values << textOf(record, c);
  return exec(QString("insert into %1 (name, batlevel, led_mode, product_type, serial, type_version, "
                      "isConnect,led_intensity) values (?,?,?,?,?,?,?,?)")
                  .arg(t),
              values);
}

QStringList FMDBManager::returnOneColumnByType(const QString& type) {
  QStringList out;
  // An unknown column gives an empty list without any query. The values come from a full read of
  // the table, in id order.
  if (!deviceColumns().contains(type)) return out;
  for (const QVariantMap& record : returnAllDevicesFromFMDB()) out << record.value(type).toString();
  return out;
}

bool FMDBManager::isExistContentByType(const QString& type, const QString& andContent) {
  const QString t = table();
  if (t.isNull() || !deviceColumns().contains(type)) return false;
  // limit 1 stops at the first match, so a duplicate value gives the same answer.
  return exists(QString("select 1 from %1 where %2 = ? limit 1").arg(t, SqliteDatabase::quoteIdentifier(type)),
                {andContent});
}

QList<QVariantMap> FMDBManager::returnAllDevicesFromFMDB() {
  QList<QVariantMap> out;
  const QString t = table();
  if (t.isNull()) return out;
  for (const QVariantMap& row : m_db->query(QString("select * from %1 order by id").arg(t))) {
    QVariantMap record;
    // Each record carries exactly the eight known columns; the id is dropped.
    for (const QString& c : deviceColumns()) record.insert(c, textOf(row, c));
    out << record;
  }
  return out;
}

int FMDBManager::returnDeviceCount() {
  const QString t = table();
  if (t.isNull()) return 0;
  auto stmt = m_db->prepare(QString("select count(*) from %1").arg(t));
  // A failed prepare or step reads as zero devices.
  if (!stmt || !stmt->step()) return 0;
  return int(stmt->integer(0));
}

bool FMDBManager::deleteDeviceFromFMDBViaType(const QString& type, const QString& andContent) {
  const QString t = table();
  if (t.isNull() || !deviceColumns().contains(type)) return false;
  // Deletes every row holding that value, so a name shared by several devices removes them all.
  return exec(QString("delete from %1 where %2 = ?").arg(t, SqliteDatabase::quoteIdentifier(type)), {andContent});
}

bool FMDBManager::updateDeviceNameViaName(const QString& name, const QString& andOldName) {
  // Renames every row that has the old name, not one device.
  return updateColumn("name", name, "name", andOldName);
}

bool FMDBManager::isExistDeviceSerial(const QString& serial) { return isExistContentByType("serial", serial); }

bool FMDBManager::isExistDeviceName(const QString& name) { return isExistContentByType("name", name); }

bool FMDBManager::updateConnectTagWith(const QString& serial, const QString& andTag) {
  return updateColumn("isConnect", andTag, "serial", serial);
}

bool FMDBManager::updateAllDeviceFlag(const QString& flag) {
  const QString t = table();
  if (t.isNull()) return false;
  // No where clause: every device in the current user's table gets the flag.
  return exec(QString("update %1 set isConnect = ?").arg(t), {flag});
}

bool FMDBManager::clearEveryUsersFlags() {
  if (!m_db || !m_db->isOpen()) return false;
  // Matches tables whose names start with Tesma_, with the underscore escaped so LIKE takes it
  // literally; this reaches every user's table, not only the current one.
  const QString users = "select name from sqlite_master where type = 'table' and name like 'Tesma\\_%' escape '\\'";
  bool ok = true;
  for (const QVariantMap& row : m_db->query(users)) {
    const QString t = SqliteDatabase::quoteIdentifier(row.value("name").toString());
    // A failing table marks the result false, but the remaining tables are still updated.
    if (!exec(QString("update %1 set isConnect = '0'").arg(t), {})) ok = false;
  }
  return ok;
}

bool FMDBManager::updateDeviceInfo(const QVariantMap& info, const QString& whereSerial) {
  const QString t = table();
  if (t.isNull()) return false;
  // A reply that lacks a field (the short status form has no intensity) binds NULL, and
  // coalesce keeps what was stored.
  auto field = [&info](const char* key) {
    const QVariant v = info.value(key);
    return v.isValid() && !v.isNull() ? QVariant(v.toString()) : QVariant();
  };
  return exec(QString("update %1 set batlevel = coalesce(?, batlevel), led_mode = coalesce(?, led_mode), "
                      "product_type = coalesce(?, product_type), type_version = coalesce(?, type_version), "
                      "led_intensity = coalesce(?, led_intensity) where serial = ?")
                  .arg(t),
              {field("batlevel"), field("led_mode"), field("product_type"), field("type_version"),
               field("led_intensity"), whereSerial});
}

bool FMDBManager::updateColumn(const QString& column, const QString& withContent, const QString& whereSearch,
                               const QString& andSeachStr) {
  const QString t = table();
  // The set column and the search column must both be among the eight known ones; the new value
  // and the search text are bound.
  if (t.isNull() || !deviceColumns().contains(column) || !deviceColumns().contains(whereSearch)) return false;
  return exec(QString("update %1 set %2 = ? where %3 = ?")
                  .arg(t, SqliteDatabase::quoteIdentifier(column), SqliteDatabase::quoteIdentifier(whereSearch)),
              {withContent, andSeachStr});
}
