/*
 * Tests FMDBManager, the shared store of device records in devices.db under the documents
 * directory. Each uid signed in through UserDefaults gets its own table, named from a fixed prefix
 * and the uid. createDeviceTable must run under a uid before inserts succeed, and changing the uid
 * changes which rows every call sees. Column arguments are checked against the eight record
 * columns and values are bound. Uids are encoded so that case stays distinct and hostile text
 * makes no extra table. A parameterized suite checks that an unreadable file found at start is set
 * aside and replaced.
 */
#include "device/FMDBManager.h"

#include "app/AppConfig.h"
#include "common/Helpers.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/sqlite/SqliteDatabase.h"
#include "support/LogCapture.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

using platform::SqliteDatabase;

namespace {

// A complete record with the eight keys the table stores; comparisons against returned rows rely
// on it having no id key.
QVariantMap device(const QString& name, const QString& serial, const QString& isConnect = "0") {
  return {{"name", name},         {"batlevel", "80"},        {"led_mode", "1"},
          {"product_type", "1"},  {"serial", serial},        {"type_version", "12"},
          {"isConnect", isConnect}, {"led_intensity", "100"}};
}

class FMDBManagerTest : public ::testing::Test {
protected:
  // The singleton under test; which table it uses follows the uid that signIn writes to
  // UserDefaults.
  FMDBManager& db = FMDBManager::shareInstance();

  static void signIn(const QString& uid) { platform::UserDefaults::standard().setString("uid", uid); }

  // What is in the file, looked at from a connection of its own.
  static QStringList tables() {
    // A second connection sees only what has reached the file, not the manager's own state.
    // sqlite_sequence is dropped from the list because SQLite creates it for autoincrement tables.
    SqliteDatabase file;
    EXPECT_TRUE(file.open(QDir(Helpers::documentsDirectory(0)).filePath("devices.db"), true));
    QStringList names;
    for (const auto& row : file.query("select name from sqlite_master where type='table' order by name"))
      names << row.value("name").toString();
    names.removeAll("sqlite_sequence");
    return names;
  }

  QStringList names() { return db.returnOneColumnByType("name"); }
};

}  // namespace

TEST_F(FMDBManagerTest, LivesInDevicesDbUnderDocuments) {
  ASSERT_NE(db.deviceDB(), nullptr);
  EXPECT_TRUE(db.deviceDB()->isOpen());
  EXPECT_EQ(QFileInfo(db.deviceDB()->path()).fileName(), "devices.db");
  EXPECT_EQ(QFileInfo(db.deviceDB()->path()).absolutePath(), QFileInfo(Helpers::documentsDirectory(0)).absoluteFilePath());
}

// Before the table exists the count is 0 and lookups return false rather than failing; a second
// create returns true and adds nothing.
TEST_F(FMDBManagerTest, NewUserGetsAnEmptyTableOfTheirOwn) {
  signIn("42");
  EXPECT_EQ(db.returnDeviceCount(), 0);  // before the table exists
  EXPECT_FALSE(db.isExistDeviceSerial("A"));
  ASSERT_TRUE(db.createDeviceTable());
  ASSERT_TRUE(db.createDeviceTable());  // again: nothing changes
  EXPECT_EQ(tables(), QStringList({"Tesma_42"}));
  EXPECT_EQ(db.returnDeviceCount(), 0);
  EXPECT_TRUE(db.returnAllDevicesFromFMDB().isEmpty());
}

// Rows come back in insertion order: after SB is deleted, the new D follows C, and returned
// records hold the eight keys without the id.
TEST_F(FMDBManagerTest, KeepsInsertionOrderWithoutGapsAfterDeletes) {
  signIn("42");
  ASSERT_TRUE(db.createDeviceTable());
  for (const char* n : {"A", "B", "C"}) ASSERT_TRUE(db.InsertDeviceInfo(device(n, QString("S%1").arg(n))));
  ASSERT_TRUE(db.deleteDeviceFromFMDBViaType("serial", "SB"));
  ASSERT_TRUE(db.InsertDeviceInfo(device("D", "SD")));
  EXPECT_EQ(names(), QStringList({"A", "C", "D"}));
  EXPECT_EQ(db.returnOneColumnByType("serial"), QStringList({"SA", "SC", "SD"}));
  EXPECT_EQ(db.returnDeviceCount(), 3);

  const auto all = db.returnAllDevicesFromFMDB();
  ASSERT_EQ(all.size(), 3);
  EXPECT_EQ(all[1], device("C", "SC"));  // exactly the eight keys, no id
  EXPECT_EQ(all[2].value("serial").toString(), "SD");

  // A delete by serial removes every row with it.
  ASSERT_TRUE(db.InsertDeviceInfo(device("E", "SA")));
  ASSERT_TRUE(db.deleteDeviceFromFMDBViaType("serial", "SA"));
  EXPECT_EQ(names(), QStringList({"C", "D"}));
}

// A record given only a name and a serial still comes back with all eight keys; the rest are empty
// strings, not null QStrings.
TEST_F(FMDBManagerTest, MissingValuesAreStoredAsEmptyTextNeverAsHoles) {
  signIn("42");
  ASSERT_TRUE(db.createDeviceTable());
  ASSERT_TRUE(db.InsertDeviceInfo({{"name", "only a name"}, {"serial", "S1"}}));
  const auto all = db.returnAllDevicesFromFMDB();
  ASSERT_EQ(all.size(), 1);
  EXPECT_EQ(all[0].size(), 8);
  EXPECT_EQ(all[0].value("batlevel").toString(), "");
  EXPECT_FALSE(all[0].value("batlevel").toString().isNull());
}

// Lookups match whole values, so neither the 12-character prefix of a stored serial nor a prefix
// of a stored name is found.
TEST_F(FMDBManagerTest, ExistenceTests) {
  signIn("42");
  ASSERT_TRUE(db.createDeviceTable());
  ASSERT_TRUE(db.InsertDeviceInfo(device("我的ORBIX (设备1)", "A1B2C3D4E5F60112")));
  EXPECT_TRUE(db.isExistDeviceSerial("A1B2C3D4E5F60112"));
  EXPECT_FALSE(db.isExistDeviceSerial("A1B2C3D4E5F6"));
  EXPECT_TRUE(db.isExistDeviceName("我的ORBIX (设备1)"));
  EXPECT_FALSE(db.isExistDeviceName("我的ORBIX"));
  EXPECT_TRUE(db.isExistContentByType("type_version", "12"));
  EXPECT_FALSE(db.isExistContentByType("type_version", "13"));
}

// An update that matches no row still returns true, so true means the statement ran, not that a
// row changed.
TEST_F(FMDBManagerTest, RenameChangesEveryRowWithTheOldName) {
  signIn("42");
  ASSERT_TRUE(db.createDeviceTable());
  ASSERT_TRUE(db.InsertDeviceInfo(device("灯", "S1")));
  ASSERT_TRUE(db.InsertDeviceInfo(device("other", "S2")));
  ASSERT_TRUE(db.InsertDeviceInfo(device("灯", "S3")));
  ASSERT_TRUE(db.updateDeviceNameViaName("卧室", "灯"));
  EXPECT_EQ(names(), QStringList({"卧室", "other", "卧室"}));
  EXPECT_TRUE(db.updateDeviceNameViaName("x", "nobody"));  // ran, matched nothing
  EXPECT_EQ(names(), QStringList({"卧室", "other", "卧室"}));
}

// Flags are set per serial, and updateAllDeviceFlag overwrites every row of the table whatever
// each one held.
TEST_F(FMDBManagerTest, ConnectedFlagsAndStatus) {
  signIn("42");
  ASSERT_TRUE(db.createDeviceTable());
  for (int i = 1; i <= 3; ++i) ASSERT_TRUE(db.InsertDeviceInfo(device(QString("d%1").arg(i), QString("S%1").arg(i))));
  ASSERT_TRUE(db.updateConnectTagWith("S2", "1"));
  EXPECT_EQ(db.returnOneColumnByType("isConnect"), QStringList({"0", "1", "0"}));
  ASSERT_TRUE(db.updateConnectTagWith("S3", "1"));
  ASSERT_TRUE(db.updateAllDeviceFlag("0"));
  EXPECT_EQ(db.returnOneColumnByType("isConnect"), QStringList({"0", "0", "0"}));

  // Only the row with serial S1 changes; the second row keeps its battery of 80.
  ASSERT_TRUE(db.updateDeviceInfo({{"batlevel", "55"}, {"led_mode", "4"}, {"product_type", "2"},
                                   {"type_version", "13"}, {"led_intensity", "37"}},
                                  "S1"));
  auto r = db.returnAllDevicesFromFMDB()[0];
  EXPECT_EQ(r.value("batlevel").toString(), "55");
  EXPECT_EQ(r.value("led_mode").toString(), "4");
  EXPECT_EQ(r.value("product_type").toString(), "2");
  EXPECT_EQ(r.value("type_version").toString(), "13");
  EXPECT_EQ(r.value("led_intensity").toString(), "37");
  EXPECT_EQ(r.value("serial").toString(), "S1");
  // The short status form carries no intensity: the stored one stays.
  ASSERT_TRUE(db.updateDeviceInfo({{"batlevel", "54"}, {"led_mode", "4"}, {"product_type", "2"}, {"type_version", "13"}},
                                  "S1"));
  r = db.returnAllDevicesFromFMDB()[0];
  EXPECT_EQ(r.value("batlevel").toString(), "54");
  EXPECT_EQ(r.value("led_intensity").toString(), "37");
  EXPECT_EQ(db.returnAllDevicesFromFMDB()[1].value("batlevel").toString(), "80");

  // updateColumn sets one column on the rows where another column equals the given value.
  ASSERT_TRUE(db.updateColumn("name", "renamed", "serial", "S3"));
  EXPECT_EQ(names(), QStringList({"d1", "d2", "renamed"}));
}

// Setting every flag to "1" under uid 1002 leaves user 1001's row with its own "0", and each table
// holds only its user's rows.
TEST_F(FMDBManagerTest, EachUserSeesOnlyTheirOwnDevices) {
  signIn("1001");
  ASSERT_TRUE(db.createDeviceTable());
  ASSERT_TRUE(db.InsertDeviceInfo(device("A's light", "SA")));
  signIn("1002");
  ASSERT_TRUE(db.createDeviceTable());
  EXPECT_EQ(db.returnDeviceCount(), 0);
  EXPECT_TRUE(db.returnAllDevicesFromFMDB().isEmpty());
  EXPECT_FALSE(db.isExistDeviceSerial("SA"));
  ASSERT_TRUE(db.updateAllDeviceFlag("1"));
  ASSERT_TRUE(db.InsertDeviceInfo(device("B's light", "SB")));
  signIn("1001");
  ASSERT_EQ(db.returnAllDevicesFromFMDB(), QList<QVariantMap>({device("A's light", "SA")}));
  EXPECT_EQ(tables(), QStringList({"Tesma_1001", "Tesma_1002"}));
}

// Each uppercase letter becomes a caret followed by its lowercase letter, so Ab, aB and ab map to
// ^ab, a^b and ab. These never collide, even though SQLite compares table names without regard to
// case.
TEST_F(FMDBManagerTest, UserIdsDifferingOnlyInCaseKeepSeparateDevices) {
  const QStringList uids = {"Ab", "aB", "ab"};
  for (const QString& uid : uids) {
    signIn(uid);
    ASSERT_TRUE(db.createDeviceTable());
    ASSERT_TRUE(db.InsertDeviceInfo(device(uid + "'s light", "S" + uid)));
  }
  for (const QString& uid : uids) {
    SCOPED_TRACE(uid.toStdString());
    signIn(uid);
    EXPECT_EQ(names(), QStringList{uid + "'s light"});
  }
  EXPECT_EQ(tables(), QStringList({"Tesma_^ab", "Tesma_a^b", "Tesma_ab"}));
}

// A null uid and an empty uid are both treated as no user. Writes and checks return false, reads
// come back empty or 0, and the file gains no table.
TEST_F(FMDBManagerTest, WithoutAUserEveryOperationFailsAndNoTableIsMade) {
  for (const QString& uid : {QString(), QString("")}) {
    SCOPED_TRACE(uid.isNull() ? "absent" : "empty");
    signIn(uid);
    EXPECT_FALSE(db.createDeviceTable());
    EXPECT_FALSE(db.InsertDeviceInfo(device("x", "S")));
    EXPECT_TRUE(db.returnOneColumnByType("name").isEmpty());
    EXPECT_FALSE(db.isExistContentByType("name", "x"));
    EXPECT_TRUE(db.returnAllDevicesFromFMDB().isEmpty());
    EXPECT_EQ(db.returnDeviceCount(), 0);
    EXPECT_FALSE(db.deleteDeviceFromFMDBViaType("serial", "S"));
    EXPECT_FALSE(db.updateDeviceNameViaName("a", "b"));
    EXPECT_FALSE(db.isExistDeviceSerial("S"));
    EXPECT_FALSE(db.isExistDeviceName("x"));
    EXPECT_FALSE(db.updateConnectTagWith("S", "1"));
    EXPECT_FALSE(db.updateAllDeviceFlag("0"));
    EXPECT_FALSE(db.updateDeviceInfo({{"batlevel", "1"}}, "S"));
    EXPECT_FALSE(db.updateColumn("name", "a", "serial", "S"));
  }
  EXPECT_TRUE(tables().isEmpty());
}

// Every hostile uid runs the full set of writes. Afterwards the only tables are 42's and the one
// for the uid equal to 42's table name, with its capital encoded, and 42's single record is
// unchanged.
TEST_F(FMDBManagerTest, AHostileUserIdCannotChangeWhatTheStatementsDo) {
  signIn("42");
  ASSERT_TRUE(db.createDeviceTable());
  ASSERT_TRUE(db.InsertDeviceInfo(device("keep me", "S42")));
  const char* hostile[] = {
      "42\"; drop table \"Tesma_42",
      "1; DROP TABLE Tesma_42; --",
      "42 ",
      "x' or '1'='1",
      "a b",
      "42\" (id integer); create table \"evil",
      "Tesma_42",
  };
  for (const char* uid : hostile) {
    SCOPED_TRACE(uid);
    signIn(QString::fromUtf8(uid));
    db.createDeviceTable();
    db.InsertDeviceInfo(device("injected", "S"));
    db.updateAllDeviceFlag("1");
    db.deleteDeviceFromFMDBViaType("serial", "S42");
    db.updateDeviceNameViaName("renamed", "keep me");
  }
  EXPECT_EQ(tables().first(), "Tesma_42");
  for (const QString& t : tables()) EXPECT_TRUE(t == "Tesma_42" || t == "Tesma_^tesma_42") << t.toStdString();
  signIn("42");
  EXPECT_EQ(db.returnAllDevicesFromFMDB(), QList<QVariantMap>({device("keep me", "S42")}));
}

// Column arguments must match a record column exactly, case included. Expressions, id, an empty
// name and NAME are all refused and no row is touched.
TEST_F(FMDBManagerTest, ColumnArgumentsAcceptOnlyTheRecordsColumns) {
  signIn("42");
  ASSERT_TRUE(db.createDeviceTable());
  ASSERT_TRUE(db.InsertDeviceInfo(device("a", "S1")));
  ASSERT_TRUE(db.InsertDeviceInfo(device("b", "S2")));
  const char* badColumns[] = {"name = name or 1", "1=1 or name", "serial; drop table Tesma_42", "id", "", "NAME"};
  for (const char* c : badColumns) {
    SCOPED_TRACE(c);
    EXPECT_FALSE(db.deleteDeviceFromFMDBViaType(c, "x"));
    EXPECT_FALSE(db.isExistContentByType(c, "x"));
    EXPECT_TRUE(db.returnOneColumnByType(c).isEmpty());
    EXPECT_FALSE(db.updateColumn(c, "x", "serial", "S1"));
    EXPECT_FALSE(db.updateColumn("name", "x", c, "S1"));
  }
  EXPECT_EQ(names(), QStringList({"a", "b"}));
  // Values are bound, never part of the statement.
  EXPECT_FALSE(db.isExistDeviceName("a' or '1'='1"));
  // The quoted text is matched as a literal name: the delete runs and returns true but removes
  // nothing, leaving both rows.
  ASSERT_TRUE(db.deleteDeviceFromFMDBViaType("name", "x' or 1=1 --"));
  EXPECT_EQ(db.returnDeviceCount(), 2);
}

namespace {

// What the registry file holds when the app starts.
struct StartFile {
  const char* what;
  // Whether the manager is expected to find the file unreadable and set it aside.
  bool unreadable;
};
// Lets gtest print the parameter by its description in failure messages.
void PrintTo(const StartFile& f, std::ostream* os) { *os << f.what; }

QString devicesPath() { return QDir(Helpers::documentsDirectory(0)).filePath("devices.db"); }

// A registry with one device of user "42", written by a connection of its own.
void writeSoundRegistry() {
  // Writes through its own connection, so the file is complete before the manager opens it. The
  // table has the per-user layout, and its one row sets only name and serial.
  SqliteDatabase file;
  ASSERT_TRUE(file.open(devicesPath()));
  ASSERT_TRUE(file.execute("create table \"Tesma_42\" (id integer primary key autoincrement, name text, batlevel text, "
                           "led_mode text, product_type text, serial text, type_version text, isConnect text, "
                           "led_intensity text)"));
  ASSERT_TRUE(file.execute("insert into \"Tesma_42\" (name, serial) values ('mine', 'A')"));
}

// Prepares devices.db as described and returns its bytes as they sit on disk, for comparison with
// the copy set aside. "not a database" writes 300 repeated text lines and leaves a stray journal
// beside the file. "damaged pages" overwrites a sound file with 3000 bytes of 0x5a from offset
// 100. "empty" leaves a zero-length file.
QByteArray startWith(const QString& what) {
  QDir().mkpath(Helpers::documentsDirectory(0));
  QFile f(devicesPath());
  if (what == "not a database") {
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray("this is not a database\n").repeated(300));
    f.close();
    QFile journal(devicesPath() + "-journal");
    EXPECT_TRUE(journal.open(QIODevice::WriteOnly));
    journal.write("a journal of something else");
  } else if (what == "damaged pages") {
    writeSoundRegistry();
    EXPECT_TRUE(f.open(QIODevice::ReadWrite));
    f.seek(100);  // past the file header: the first page's tree is garbage
    f.write(QByteArray(3000, '\x5a'));
  } else if (what == "sound") {
    writeSoundRegistry();
  } else if (what == "empty") {
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));  // SQLite takes an empty file as an empty database
  }
  f.close();
  QFile read(devicesPath());
  read.open(QIODevice::ReadOnly);
  return read.readAll();
}

class FMDBManagerStartTest : public ::testing::TestWithParam<StartFile> {};

}  // namespace

TEST_P(FMDBManagerStartTest, AnUnreadableRegistryIsKeptAsideAndAFreshOneStarts) {
  const StartFile& start = GetParam();
  const QByteArray before = startWith(start.what);
  LogCapture log;
  FMDBManager& db = FMDBManager::shareInstance();
  platform::UserDefaults::standard().setString("uid", "42");

  // The listing runs before any query, so an unreadable file must already be set aside by the time
  // shareInstance returns.
  const QStringList kept = QDir(Helpers::documentsDirectory(0)).entryList({"devices.db.unreadable-*"}, QDir::Files);
  // Readable starts keep their content: the sound file's one row for uid 42 is counted, and the
  // empty file gives 0.
  if (!start.unreadable) {
    EXPECT_TRUE(kept.isEmpty());
    EXPECT_TRUE(log.matching("unreadable").isEmpty());
    EXPECT_EQ(db.returnDeviceCount(), start.what == QString("sound") ? 1 : 0);
    return;
  }
  // The unreadable file as it was, its journal beside it, and one line saying where.
  ASSERT_EQ(kept.size(), 1);
  // One log line mentions unreadable and one names the kept file. The kept copy must match the
  // bytes read before start, and the journal must be gone from beside devices.db.
  EXPECT_EQ(log.matching("unreadable").size(), 1);
  EXPECT_EQ(log.matching(kept.first()).size(), 1);
  QFile aside(QDir(Helpers::documentsDirectory(0)).filePath(kept.first()));
  ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
  EXPECT_EQ(aside.readAll(), before);
  EXPECT_FALSE(QFileInfo::exists(devicesPath() + "-journal"));
  // A fresh registry that works.
  EXPECT_EQ(db.returnDeviceCount(), 0);
  // The replacement file must accept a new table and row as a fresh one would.
  ASSERT_TRUE(db.createDeviceTable());
  ASSERT_TRUE(db.InsertDeviceInfo(device("new", "B")));
  EXPECT_EQ(db.returnOneColumnByType("name"), QStringList({"new"}));
}

// Test names come from the descriptions with spaces removed, since gtest parameter names may hold
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Files, FMDBManagerStartTest,
                         ::testing::Values(StartFile{"not a database", true}, StartFile{"damaged pages", true},
                                           StartFile{"sound", false}, StartFile{"empty", false}),
                         [](const ::testing::TestParamInfo<StartFile>& info) {
                           QString name = QString(info.param.what);
                           name.remove(' ');
                           return name.toStdString();
                         });
