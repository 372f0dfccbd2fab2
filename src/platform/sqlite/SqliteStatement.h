#pragma once

#include <QByteArrayView>
#include <QString>
#include <QVariant>
#include <QVariantMap>

struct sqlite3_stmt;

namespace platform {

class SqliteDatabase;

// A prepared statement: bind "?" values (1-based), step through rows, read columns by name.
class SqliteStatement {
public:
  SqliteStatement(SqliteDatabase* db, sqlite3_stmt* stmt);
  ~SqliteStatement();
  SqliteStatement(const SqliteStatement&) = delete;
  SqliteStatement& operator=(const SqliteStatement&) = delete;

  bool bind(int index, const QVariant& value);
  bool bindAll(const QVariantList& values);
  // true while a row is available; false at the end or on error (see SqliteDatabase::lastError).
  bool step();
  bool done() const { return m_done; }
  bool failed() const { return m_failed; }
  bool reset();

  int columnCount() const;
  QString columnName(int i) const;
  // Text of a column by name; a null QString for NULL or an unknown name.
  QString text(const QString& column) const;
  QString text(int i) const;
  bool isNull(int i) const;
  // A column's text as UTF-8 without a copy, valid until the next step; null for NULL.
  QByteArrayView utf8(int i) const;
  qint64 integer(int i) const;
  // The bytes of a column; empty for NULL.
  QByteArray blob(int i) const;
  QVariantMap row() const;

private:
  SqliteDatabase* m_db;
  sqlite3_stmt* m_stmt;
  bool m_done = false;
  bool m_failed = false;
};

}  // namespace platform
