/*
 * Keeps one timestamp text per user id in an SQLite file in the user's Documents folder, through a
 * single instance made on first use whose constructor opens the file. createList creates the table
 * the other calls read and write, so it has to run first. Inserting and updating are separate
 * calls, so a caller checks isExsitUser before inserting to keep one row per uid.
 */
#include "accounts/TimeStampMger.h"

#include "platform/foundation/Log.h"
#include "platform/sqlite/SqliteStatement.h"

#include <QDir>
#include <QStandardPaths>

TimeStampMger& TimeStampMger::shareInstance() {
  static TimeStampMger* m = new TimeStampMger;  // lives for the process, file kept open
  return *m;
}

QString TimeStampMger::databasePath() {
  return QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)).filePath("timestamp.db");
}

TimeStampMger::TimeStampMger() {
  // A failed open is only logged; the instance is still created and handed out.
  if (!m_database.open(databasePath())) qCWarning(lcDb).noquote() << "打开失败";
}

bool TimeStampMger::createList() {
  const bool ok = m_database.execute(
      "create table if not exists UserList (id integer primary key autoincrement, uid text, timestamp text)");
  if (!ok) qCWarning(lcDb).noquote() << "创建表失败!";
  return ok;
}

bool TimeStampMger::isExsitUser(const QString& uid) {
  return !m_database.query("select * from UserList where uid=?", {uid}).isEmpty();
}

bool TimeStampMger::insertUserTime(const QString& uid, const QString& andTime) {
  return m_database.execute("insert into UserList (uid, timestamp) values (?,?)", {uid, andTime});
}

bool TimeStampMger::updateUserTime(const QString& uid, const QString& andTime) {
  // Every row with this uid is changed; a uid without a row gets none, so insertUserTime must come
  // first.
  return m_database.execute("update UserList set timestamp = ? where uid = ?", {andTime, uid});
}

QString TimeStampMger::getUserTimeStampByUser(const QString& uid) {
  QString last;
  // The query has no order clause, so the value kept is that of the last row in the order the
  // query returns them.
  for (const QVariantMap& row : m_database.query("select * from UserList where uid = ?", {uid}))
    last = row.value("timestamp").toString();
  return last;
}
