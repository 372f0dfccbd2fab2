#pragma once

#include "platform/sqlite/SqliteDatabase.h"

#include <QString>

// One timestamp text per server user id, in "timestamp.db" (table "UserList") in Documents.
// Sign-ins add a row with "0" for a user who has none; nothing reads the value back yet.
class TimeStampMger {
public:
  static TimeStampMger& shareInstance();

  // Where the file lives: the user's Documents folder.
  static QString databasePath();

  bool createList();
  bool isExsitUser(const QString& uid);
  bool insertUserTime(const QString& uid, const QString& andTime);
  bool updateUserTime(const QString& uid, const QString& andTime);
  // The timestamp of the last row for `uid`; null when there is none.
  QString getUserTimeStampByUser(const QString& uid);

  platform::SqliteDatabase& database() { return m_database; }

private:
  TimeStampMger();
  platform::SqliteDatabase m_database;
};
