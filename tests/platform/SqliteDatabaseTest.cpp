#include "platform/sqlite/SqliteDatabase.h"
#include "platform/sqlite/SqliteStatement.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using platform::SqliteDatabase;

TEST(SqliteDatabase, BindsValuesAndReadsColumnsByName) {
  QTemporaryDir dir;
  SqliteDatabase db;
  ASSERT_TRUE(db.open(dir.filePath("nested/devices.db")));
  ASSERT_TRUE(db.execute("CREATE TABLE t (name TEXT, serial TEXT)"));
  ASSERT_TRUE(db.execute("INSERT INTO t (name, serial) VALUES (?, ?)", {"我的ORBIX (设备1)", "x'); DROP TABLE t;--"}));
  ASSERT_TRUE(db.execute("INSERT INTO t (name, serial) VALUES (?, ?)", {"", QVariant()}));
  auto rows = db.query("SELECT * FROM t");
  ASSERT_EQ(rows.size(), 2);
  EXPECT_EQ(rows[0].value("name").toString(), "我的ORBIX (设备1)");
  EXPECT_EQ(rows[0].value("serial").toString(), "x'); DROP TABLE t;--");
  EXPECT_TRUE(rows[1].contains("name"));  // "" is a value
  EXPECT_FALSE(rows[1].contains("serial"));  // NULL is not

  auto st = db.prepare("SELECT name FROM t WHERE serial IS NULL");
  ASSERT_TRUE(st);
  ASSERT_TRUE(st->step());
  EXPECT_FALSE(st->text("name").isNull());
  EXPECT_TRUE(st->text("nope").isNull());
}

TEST(SqliteDatabase, WrongValueCountAndBadSqlFailWithAReason) {
  SqliteDatabase db;
  ASSERT_TRUE(db.open(":memory:"));
  EXPECT_FALSE(db.execute("CREATE TABLE t (a TEXT)", {"extra"}));
  EXPECT_FALSE(db.lastError().isEmpty());
  EXPECT_FALSE(db.execute("SELEKT 1"));
  EXPECT_FALSE(db.lastError().isEmpty());
}

// A database without a file (in memory, or SQLite's own temporary one) makes no folder where
// the program happens to run.
TEST(SqliteDatabase, ADatabaseWithoutAFileMakesNoFolder) {
  QTemporaryDir dir;
  const QString before = QDir::currentPath();
  ASSERT_TRUE(QDir::setCurrent(dir.path()));
  for (const QString& path : {QString(":memory:"), QString()}) {
    SqliteDatabase db;
    ASSERT_TRUE(db.open(path)) << path.toStdString();
    EXPECT_TRUE(db.execute("CREATE TABLE t (a TEXT)")) << path.toStdString();
  }
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
  QDir::setCurrent(before);
}

TEST(SqliteDatabase, QuotedIdentifiersCannotEscapeTheirToken) {
  SqliteDatabase db;
  ASSERT_TRUE(db.open(":memory:"));
  const QStringList names = {"Tesma_42", "Tesma_a\"b", "Tesma_x\"; DROP TABLE keep; --", "Tesma_ 1 2"};
  ASSERT_TRUE(db.execute("CREATE TABLE keep (a TEXT)"));
  for (const QString& n : names) {
    const QString q = SqliteDatabase::quoteIdentifier(n);
    ASSERT_TRUE(db.execute("CREATE TABLE IF NOT EXISTS " + q + " (a TEXT)")) << n.toStdString();
    EXPECT_TRUE(db.tableExists(n)) << n.toStdString();
  }
  EXPECT_TRUE(db.tableExists("keep"));
}

TEST(SqliteDatabase, ReadOnlyOpenOfAMissingFileFails) {
  QTemporaryDir dir;
  SqliteDatabase db;
  EXPECT_FALSE(db.open(dir.filePath("absent.db"), true));
  EXPECT_FALSE(db.isOpen());
}

// Statements run again are kept prepared: the repeat must see the data and the schema as they
// are now, and a statement that failed half-way must hold nothing that blocks the next one.
TEST(SqliteDatabase, RepeatedStatementsSeeTheCurrentDataAndSchema) {
  QTemporaryDir dir;
  SqliteDatabase db;
  ASSERT_TRUE(db.open(dir.filePath("repeat.db")));
  ASSERT_TRUE(db.execute("CREATE TABLE t (a TEXT)"));
  const QString select = "SELECT * FROM t WHERE a = ?";
  ASSERT_TRUE(db.execute("INSERT INTO t (a) VALUES (?)", {"x"}));
  EXPECT_EQ(db.query(select, {"x"}).size(), 1);
  ASSERT_TRUE(db.execute("INSERT INTO t (a) VALUES (?)", {"x"}));
  EXPECT_EQ(db.query(select, {"x"}).size(), 2);
  EXPECT_EQ(db.query(select, {"y"}).size(), 0);  // no value left bound from before

  ASSERT_TRUE(db.execute("DROP TABLE t"));
  EXPECT_TRUE(db.query(select, {"x"}).isEmpty());
  EXPECT_FALSE(db.lastError().isEmpty());
  ASSERT_TRUE(db.execute("CREATE TABLE t (a TEXT, b TEXT)"));
  ASSERT_TRUE(db.execute("INSERT INTO t (a, b) VALUES (?, ?)", {"x", "new"}));
  const auto rows = db.query(select, {"x"});
  ASSERT_EQ(rows.size(), 1);
  EXPECT_EQ(rows[0].value("b").toString(), "new");

  // A unique violation half-way through a transaction, then the same statements again.
  ASSERT_TRUE(db.execute("CREATE UNIQUE INDEX one_a ON t (a)"));
  for (int round = 0; round < 2; ++round) {
    ASSERT_TRUE(db.execute("BEGIN"));
    EXPECT_FALSE(db.execute("INSERT INTO t (a, b) VALUES (?, ?)", {"x", "dup"}));
    ASSERT_TRUE(db.execute("ROLLBACK"));
  }
  SqliteDatabase other;  // a second connection can write: no lock was left behind
  ASSERT_TRUE(other.open(dir.filePath("repeat.db")));
  EXPECT_TRUE(other.execute("INSERT INTO t (a, b) VALUES (?, ?)", {"z", "other"}));
  EXPECT_EQ(db.query(select, {"z"}).size(), 1);
}
