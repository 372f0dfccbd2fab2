/*
 * Wraps one SQLite connection. execute() and query() run texts through a mutex-guarded cache of
 * prepared statements, reset before and after each use. Failures land in lastError(), with a busy
 * flag taken from SQLite's result code. beginWrite() retries BEGIN IMMEDIATE in short slices when
 * given a pause callback. openKeepingUnreadableAside() checks a file with quick_check and swaps a
 * damaged one for a fresh one.
 */
#include "platform/sqlite/SqliteDatabase.h"

#include "platform/sqlite/SqliteStatement.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QThread>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

namespace platform {

SqliteDatabase::~SqliteDatabase() { close(); }

bool SqliteDatabase::open(const QString& path, bool readOnly) {
  // Reopening drops the earlier connection and its cached statements first.
  close();
  m_path = path;
  // SQLite's names for a database without a file (in memory; a private temporary one) have no
  // folder to make, and Qt would take ":memory:" for a resource in the folder ":".
  const bool fileless = path.isEmpty() || path == ":memory:";
  if (!readOnly && !fileless) QDir().mkpath(QFileInfo(path).absolutePath());
  const int flags = readOnly ? SQLITE_OPEN_READONLY : (SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  sqlite3* db = nullptr;
  // FULLMUTEX opens the connection in serialized mode. On failure SQLite may still hand back a
  // handle that carries the message and must be closed; a null one means it could not allocate.
  const int rc = sqlite3_open_v2(path.toUtf8().constData(), &db, flags | SQLITE_OPEN_FULLMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    setError(db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString("out of memory"), db ? sqlite3_errcode(db) : 0);
    if (db) sqlite3_close(db);
    return false;
  }
  sqlite3_busy_timeout(db, m_busyTimeoutMs);
  m_db = db;
  setError(QString());
  return true;
}

bool SqliteDatabase::openKeepingUnreadableAside(const QString& path, QString* keptAs) {
  if (!open(path)) return false;
  // A busy database fails with SQLITE_BUSY, which isDamaged() does not count, so the file is
  // returned open and never moved.
  if (!isDamaged()) return true;
  close();
  const QString stamp = path + ".unreadable-" + QDateTime::currentDateTimeUtc().toString("yyyyMMddHHmmss");
  QString kept = stamp;
  // When the stamped name exists already (two moves within one second), -2, -3 and so on are tried
  // until a free name turns up.
  for (int n = 2; QFileInfo::exists(kept); ++n) kept = stamp + QString("-%1").arg(n);
  if (!QFile::rename(path, kept)) {
    setError("could not move the unreadable database aside");
    return false;
  }
  // A journal left next to a fresh file would be played back into it.
  for (const char* suffix : {"-journal", "-wal", "-shm"})
    if (QFileInfo::exists(path + suffix)) QFile::rename(path + suffix, kept + suffix);
  if (keptAs) *keptAs = kept;
  return open(path);
}

bool SqliteDatabase::isDamaged() {
  // A sound file gives one row whose quick_check column is "ok", and a damaged one gives rows
  // listing the faults. When the check cannot run at all, the primary code (extended code & 0xff)
  // decides, and only NOTADB or CORRUPT count as damage.
  const QList<QVariantMap> rows = query("pragma quick_check");
  if (rows.size() == 1 && rows.first().value("quick_check").toString() == "ok") return false;
  if (!rows.isEmpty()) return true;  // the check ran and listed faults
  const int code = sqlite3_errcode(m_db) & 0xff;
  return code == SQLITE_NOTADB || code == SQLITE_CORRUPT;
}

void SqliteDatabase::close() {
  // Finalizing the cached statements first lets sqlite3_close_v2 free the connection now instead
  // of leaving it waiting for them.
  clearStatementCache();
  if (m_db) {
    sqlite3_close_v2(m_db);
    m_db = nullptr;
  }
}

std::unique_ptr<SqliteStatement> SqliteDatabase::prepare(const QString& sql) {
  if (!m_db) {
    setError("database not open");
    return nullptr;
  }
  sqlite3_stmt* stmt = nullptr;
  const QByteArray utf8 = sql.toUtf8();
  if (sqlite3_prepare_v2(m_db, utf8.constData(), int(utf8.size()), &stmt, nullptr) != SQLITE_OK) {
    setError(QString::fromUtf8(sqlite3_errmsg(m_db)), sqlite3_errcode(m_db));
    if (stmt) sqlite3_finalize(stmt);
    return nullptr;
  }
  return std::make_unique<SqliteStatement>(this, stmt);
}

SqliteStatement* SqliteDatabase::cachedStatement(const QString& sql) {
  constexpr size_t kMaxCached = 64;  // statements built from outside texts must not pile up
  auto it = m_cache.find(sql);
  if (it != m_cache.end()) {
    it->second->reset();
    return it->second.get();
  }
  auto stmt = prepare(sql);
  if (!stmt) return nullptr;
  // At 64 entries the whole cache is dropped rather than one entry, so the 65th distinct text
  // starts a fresh cache holding only itself.
  if (m_cache.size() >= kMaxCached) m_cache.clear();
  return m_cache.emplace(sql, std::move(stmt)).first->second.get();
}

void SqliteDatabase::clearStatementCache() {
  std::lock_guard lock(m_cacheMutex);
  m_cache.clear();
}

bool SqliteDatabase::execute(const QString& sql, const QVariantList& values) {
  std::lock_guard lock(m_cacheMutex);
  SqliteStatement* stmt = cachedStatement(sql);
  if (!stmt) return false;
  bool ok = stmt->bindAll(values);
  if (ok) {
    while (stmt->step()) {
    }
    ok = !stmt->failed();
  }
  stmt->reset();  // no statement stays active between calls (locks, open transactions' reads)
  return ok;
}

QList<QVariantMap> SqliteDatabase::query(const QString& sql, const QVariantList& values) {
  QList<QVariantMap> rows;
  std::lock_guard lock(m_cacheMutex);
  SqliteStatement* stmt = cachedStatement(sql);
  if (!stmt) return rows;
  // A bind failure or an error while stepping ends with the rows read so far (none on a bind
  // failure); only lastError() tells it from an empty result.
  if (stmt->bindAll(values)) {
    while (stmt->step()) rows.append(stmt->row());
  }
  stmt->reset();
  return rows;
}

void SqliteDatabase::setError(const QString& e, int code) {
  m_lastError = e;
  // Extended codes keep the primary code in their low byte, so SQLITE_BUSY_SNAPSHOT, for example,
  // counts as busy too; the default code 0 clears the flag.
  m_lastBusy = (code & 0xff) == SQLITE_BUSY || (code & 0xff) == SQLITE_LOCKED;
}

void SqliteDatabase::setBusyTimeout(int ms) {
  m_busyTimeoutMs = ms;
  if (m_db) sqlite3_busy_timeout(m_db, ms);
}

bool SqliteDatabase::beginWrite(int waitMs, const std::function<void()>& pause) {
  constexpr int kAttemptMs = 100;
  QElapsedTimer waited;
  waited.start();
  for (;;) {
    // Each attempt waits at most what is left, and with a pause at most 100 ms, so waitMs 1000
    // gives about ten attempts with the pause run between them; the connection's own timeout is
    // put back after each.
    const int left = int(qMax<qint64>(0, waitMs - waited.elapsed()));
    if (m_db) sqlite3_busy_timeout(m_db, pause ? qMin(left, kAttemptMs) : left);
    const bool begun = execute("BEGIN IMMEDIATE");
    if (m_db) sqlite3_busy_timeout(m_db, m_busyTimeoutMs);
    if (begun) return true;
    // Only a busy failure is worth another attempt.
    if (!m_lastBusy || waited.elapsed() >= waitMs) break;
    if (pause)
      pause();
    else
      QThread::msleep(10);
  }
  if (m_lastBusy) m_lastError += QString(" (another program held it for %1 s)").arg(waitMs / 1000.0);
  return false;
}

bool SqliteDatabase::tableExists(const QString& table) {
  return !query("SELECT name FROM sqlite_master WHERE type='table' AND name=?", {table}).isEmpty();
}

qint64 SqliteDatabase::changes() const { return m_db ? sqlite3_changes(m_db) : 0; }

qint64 SqliteDatabase::lastInsertRowId() const { return m_db ? sqlite3_last_insert_rowid(m_db) : 0; }

QString SqliteDatabase::quoteIdentifier(const QString& name) {
  QString q = name;
  q.replace('"', "\"\"");
  return '"' + q + '"';
}

}  // namespace platform
