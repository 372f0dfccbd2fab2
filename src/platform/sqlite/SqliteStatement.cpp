/*
 * Wraps one prepared sqlite3_stmt, finalized with this object. bind() maps a QVariant to an
 * integer, real, blob, text or NULL. step() keeps done and failed flags, so the statement stops
 * answering after its end or an error until reset() clears them. Errors go to the owning
 * database's lastError().
 */
#include "platform/sqlite/SqliteStatement.h"

#include "platform/sqlite/SqliteDatabase.h"

#include <sqlite3.h>

namespace platform {

SqliteStatement::SqliteStatement(SqliteDatabase* db, sqlite3_stmt* stmt) : m_db(db), m_stmt(stmt) {}

SqliteStatement::~SqliteStatement() { sqlite3_finalize(m_stmt); }

bool SqliteStatement::bind(int index, const QVariant& value) {
  int rc;
  if (!value.isValid() || value.isNull()) {
    rc = sqlite3_bind_null(m_stmt, index);
  } else {
    switch (value.typeId()) {
      case QMetaType::Int:
      case QMetaType::LongLong:
      case QMetaType::UInt:
      case QMetaType::ULongLong:
      case QMetaType::Bool:
        rc = sqlite3_bind_int64(m_stmt, index, value.toLongLong());
        break;
      case QMetaType::Double:
        rc = sqlite3_bind_double(m_stmt, index, value.toDouble());
        break;
      case QMetaType::QByteArray: {
        const QByteArray b = value.toByteArray();
        // SQLITE_TRANSIENT makes SQLite copy the bytes, as the local array goes out of scope at
        // once.
        rc = sqlite3_bind_blob(m_stmt, index, b.constData(), int(b.size()), SQLITE_TRANSIENT);
        break;
      }
      default: {
        // Any other type binds as its toString() text in UTF-8.
        const QByteArray t = value.toString().toUtf8();
        rc = sqlite3_bind_text(m_stmt, index, t.constData(), int(t.size()), SQLITE_TRANSIENT);
      }
    }
  }
  if (rc != SQLITE_OK) {
    m_db->setError(QString::fromUtf8(sqlite3_errmsg(m_db->handle())));
    m_failed = true;
    return false;
  }
  return true;
}

bool SqliteStatement::bindAll(const QVariantList& values) {
  // A text with two "?" given three values, for example, fails before anything is bound.
  if (values.size() != sqlite3_bind_parameter_count(m_stmt)) {
    m_db->setError(QString("expected %1 values, got %2").arg(sqlite3_bind_parameter_count(m_stmt)).arg(values.size()));
    m_failed = true;
    return false;
  }
  for (int i = 0; i < values.size(); ++i)
    if (!bind(i + 1, values[i])) return false;
  return true;
}

bool SqliteStatement::step() {
  // Once finished or failed, it returns false without calling sqlite3_step again, until reset().
  if (m_done || m_failed) return false;
  const int rc = sqlite3_step(m_stmt);
  if (rc == SQLITE_ROW) return true;
  m_done = true;
  if (rc != SQLITE_DONE) {
    m_failed = true;
    m_db->setError(QString::fromUtf8(sqlite3_errmsg(m_db->handle())), sqlite3_errcode(m_db->handle()));
  }
  return false;
}

bool SqliteStatement::reset() {
  m_done = m_failed = false;
  sqlite3_clear_bindings(m_stmt);
  // sqlite3_reset returns the error of a failed last step, so this is false after one.
  return sqlite3_reset(m_stmt) == SQLITE_OK;
}

int SqliteStatement::columnCount() const { return sqlite3_column_count(m_stmt); }

QString SqliteStatement::columnName(int i) const {
  return QString::fromUtf8(sqlite3_column_name(m_stmt, i));
}

QString SqliteStatement::text(int i) const {
  // Out of range or NULL gives a null QString, which row() skips; empty text gives an empty,
  // non-null one.
  if (i < 0 || i >= columnCount() || sqlite3_column_type(m_stmt, i) == SQLITE_NULL) return QString();
  const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, i));
  return QString::fromUtf8(t, sqlite3_column_bytes(m_stmt, i));
}

bool SqliteStatement::isNull(int i) const {
  return i < 0 || i >= columnCount() || sqlite3_column_type(m_stmt, i) == SQLITE_NULL;
}

QByteArrayView SqliteStatement::utf8(int i) const {
  if (i < 0 || i >= columnCount()) return QByteArrayView();
  // Null for NULL: no separate type check.
  const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, i));
  return t ? QByteArrayView(t, sqlite3_column_bytes(m_stmt, i)) : QByteArrayView();
}

QString SqliteStatement::text(const QString& column) const {
  // The first column with exactly that name wins.
  for (int i = 0; i < columnCount(); ++i)
    if (columnName(i) == column) return text(i);
  return QString();
}

qint64 SqliteStatement::integer(int i) const { return sqlite3_column_int64(m_stmt, i); }

QByteArray SqliteStatement::blob(int i) const {
  const void* b = sqlite3_column_blob(m_stmt, i);
  // A zero-length blob also comes back as a null pointer, so it and NULL both give an empty array.
  return b ? QByteArray(static_cast<const char*>(b), sqlite3_column_bytes(m_stmt, i)) : QByteArray();
}

QVariantMap SqliteStatement::row() const {
  QVariantMap m;
  for (int i = 0; i < columnCount(); ++i) {
    const QString t = text(i);
    // Two columns of the same name leave the later one's text in the map.
    if (!t.isNull()) m.insert(columnName(i), t);
  }
  return m;
}

}  // namespace platform
