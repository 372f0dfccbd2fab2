/*
 * Tests the timestamp store, a singleton backed by a SQLite file: where the file lives, that
 * createList can run again and again, and one row per user after the sign-in step. It also checks
 * that values full of quotes come back as plain text, how updates behave, and what each call
 * returns when the file cannot be opened. Tests share the store through shareInstance, so each one
 * calls createList first. rowsFor opens the same file on its own connection, so its row counts do
 * not depend on the store.
 */
#include "accounts/TimeStampMger.h"

#include "platform/sqlite/SqliteDatabase.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace {
// Returns -1 when the file cannot be opened, a value no test expects, so a failed open shows as a
// count mismatch rather than as zero rows.
int rowsFor(const QString& uid) {
  platform::SqliteDatabase db;
  if (!db.open(TimeStampMger::databasePath(), true)) return -1;
  return int(db.query("select * from UserList where uid=?", {uid}).size());
}

// The sign-in step every successful sign-in runs.
void signInStep(const QString& uid) {
  auto& store = TimeStampMger::shareInstance();
  // Checks before inserting because nothing in the table keeps uid unique. Running the step twice
  // for "42" still leaves one row.
  if (!store.isExsitUser(uid)) store.insertUserTime(uid, "0");
}
}  // namespace

TEST(TimeStampMger, FileLivesInDocumentsAndStartsEmpty) {
  EXPECT_EQ(QFileInfo(TimeStampMger::databasePath()).absolutePath(),
            QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)).absolutePath());
  EXPECT_EQ(QFileInfo(TimeStampMger::databasePath()).fileName(), "timestamp.db");
  auto& store = TimeStampMger::shareInstance();
  ASSERT_TRUE(store.createList());
  ASSERT_TRUE(store.createList());  // a later start leaves the table alone
  EXPECT_TRUE(QFileInfo::exists(TimeStampMger::databasePath()));
  // An unknown uid gives a null string, not an empty one, and the new file holds no row for it.
  EXPECT_EQ(rowsFor("42"), 0);
  EXPECT_TRUE(store.getUserTimeStampByUser("42").isNull());
}

TEST(TimeStampMger, SecondSignInAddsNoSecondRow) {
  auto& store = TimeStampMger::shareInstance();
  ASSERT_TRUE(store.createList());
  signInStep("42");
  signInStep("42");
  signInStep("7");
  EXPECT_EQ(rowsFor("42"), 1);
  EXPECT_EQ(rowsFor("7"), 1);
  EXPECT_EQ(store.getUserTimeStampByUser("42"), "0");
  ASSERT_TRUE(store.createList());
  EXPECT_EQ(rowsFor("42"), 1);  // rows survive the start-up statement
}

TEST(TimeStampMger, ValuesAreBoundNeverSpliced) {
  auto& store = TimeStampMger::shareInstance();
  ASSERT_TRUE(store.createList());
  // The uid and the timestamp both carry quotes and statement separators. The test passes only if
  // both are stored and matched as ordinary text and row "5" still exists afterwards.
  const QString evil = "1' or '1'='1";
  EXPECT_TRUE(store.insertUserTime("5", "0"));
  EXPECT_FALSE(store.isExsitUser(evil));
  EXPECT_TRUE(store.insertUserTime(evil, "x');drop table UserList;--"));
  EXPECT_TRUE(store.isExsitUser(evil));
  EXPECT_EQ(store.getUserTimeStampByUser(evil), "x');drop table UserList;--");
  EXPECT_EQ(rowsFor("5"), 1);
}

TEST(TimeStampMger, UpdateAndLastRowWins) {
  auto& store = TimeStampMger::shareInstance();
  ASSERT_TRUE(store.createList());
  ASSERT_TRUE(store.insertUserTime("9", "0"));
  // With two rows for "9", the lookup returns the later value, "5" rather than "0". After the
  // update the row count is still 2.
  ASSERT_TRUE(store.insertUserTime("9", "5"));  // nothing makes uid unique
  EXPECT_EQ(store.getUserTimeStampByUser("9"), "5");
  EXPECT_TRUE(store.updateUserTime("9", "1700000000"));
  EXPECT_EQ(store.getUserTimeStampByUser("9"), "1700000000");
  EXPECT_EQ(rowsFor("9"), 2);
  EXPECT_TRUE(store.updateUserTime("nobody", "1"));  // no row: nothing changes
  EXPECT_FALSE(store.isExsitUser("nobody"));
}

TEST(TimeStampMger, UnopenableFileFailsEveryCallQuietly) {
  // A folder where the file should be: the open fails, the store stays usable.
  ASSERT_TRUE(QDir().mkpath(TimeStampMger::databasePath()));
  auto& store = TimeStampMger::shareInstance();
  EXPECT_FALSE(store.createList());
  EXPECT_FALSE(store.isExsitUser("42"));
  EXPECT_FALSE(store.insertUserTime("42", "0"));
  EXPECT_FALSE(store.updateUserTime("42", "0"));
  EXPECT_TRUE(store.getUserTimeStampByUser("42").isNull());
}
