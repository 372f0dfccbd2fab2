#pragma once

#include "platform/sqlite/SqliteStatement.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <map>
#include <memory>
#include <mutex>

struct sqlite3;

namespace platform {

// One open SQLite file. Statements are texts with "?" placeholders; values are always bound,
// and table names that come from outside go through quoteIdentifier().
class SqliteDatabase {
public:
  SqliteDatabase() = default;
  ~SqliteDatabase();
  SqliteDatabase(const SqliteDatabase&) = delete;
  SqliteDatabase& operator=(const SqliteDatabase&) = delete;

  bool open(const QString& path, bool readOnly = false);
  // Opens `path` for writing; a file there that is not a sound database (not one at all, or
  // damaged) is moved aside, with its journal, to "<path>.unreadable-<UTC time>" and a fresh
  // database is started in its place. `keptAs` gets the name it was moved to, or stays empty.
  // A database that is only busy is never moved.
  bool openKeepingUnreadableAside(const QString& path, QString* keptAs = nullptr);
  void close();
  bool isOpen() const { return m_db != nullptr; }
  QString path() const { return m_path; }

  // Runs one statement with bound values; false on any error (lastError() says why).
  // execute() and query() keep their statements prepared, by text, for the next call.
  bool execute(const QString& sql, const QVariantList& values = {});
  // Runs a query and returns every row as column name → text (NULL columns are absent).
  QList<QVariantMap> query(const QString& sql, const QVariantList& values = {});
  std::unique_ptr<SqliteStatement> prepare(const QString& sql);
  bool tableExists(const QString& table);
  qint64 changes() const;
  // The rowid the last successful INSERT on this connection made.
  qint64 lastInsertRowId() const;

  QString lastError() const { return m_lastError; }
  // Whether the last failure was another connection holding the database past the wait.
  bool lastFailureWasBusy() const { return m_lastBusy; }

  // How long a statement waits for another connection's lock before it fails (2 s unless set).
  void setBusyTimeout(int ms);

  // Starts a write transaction (BEGIN IMMEDIATE: taken up front, so it never has to give way
  // half-way), waiting up to `waitMs` for another connection's to end. Between short attempts
  // `pause` runs (where a caller lets go of a lock of its own, so nobody waits on it
  // meanwhile); without one the whole wait is one attempt. False, with lastError(), when it
  // failed or the wait ran out.
  bool beginWrite(int waitMs, const std::function<void()>& pause = {});
  sqlite3* handle() const { return m_db; }

  // "Tesma_1" → "\"Tesma_1\"" with embedded quotes doubled, so a name can never end the token.
  static QString quoteIdentifier(const QString& name);

private:
  friend class SqliteStatement;
  void setError(const QString& e, int code = 0);
  bool isDamaged();
  // The prepared statement of `sql`, reset and without bindings; null when it does not
  // prepare. Call with m_cacheMutex held.
  SqliteStatement* cachedStatement(const QString& sql);
  void clearStatementCache();

  sqlite3* m_db = nullptr;
  // The app repeats a handful of statements, and parsing one costs more than running it.
  std::map<QString, std::unique_ptr<SqliteStatement>> m_cache;
  std::mutex m_cacheMutex;  // a cached statement serves one caller at a time
  QString m_path;
  QString m_lastError;
  bool m_lastBusy = false;
  int m_busyTimeoutMs = 2000;
};

}  // namespace platform
