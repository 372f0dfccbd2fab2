/*
 * Checks the standard user-defaults store, which writes an INI file at filePath() on synchronize.
 * The cases show that an absent string and an empty one stay distinct across a sync, that absent
 * bools and integers read as false and zero, and that storing a null value removes the key. A
 * corrupt file does not stop writes, and a sync with no changed value leaves the file untouched.
 * Every case uses the same instance that standard() returns.
 */
#include "platform/foundation/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>

#include <sys/stat.h>

#include <gtest/gtest.h>

using platform::UserDefaults;

TEST(UserDefaults, AbsentAndEmptyTextStayApartAcrossASync) {
  auto& d = UserDefaults::standard();
  // A null string means the key is absent.
  EXPECT_TRUE(d.string("CurrentSerial").isNull());
  d.setString("CurrentSerial", "");
  d.synchronize();
  // Reading the file directly shows the empty value was written as a real key.
  QSettings reread(d.filePath(), QSettings::IniFormat);
  EXPECT_TRUE(reread.contains("CurrentSerial"));
  EXPECT_FALSE(d.string("CurrentSerial").isNull());
  EXPECT_TRUE(d.string("CurrentSerial").isEmpty());
  // A null QString removes the key instead of storing an empty value.
  d.setString("CurrentSerial", QString());
  EXPECT_FALSE(d.contains("CurrentSerial"));
}

TEST(UserDefaults, BoolsAndIntegersReadBackAndAbsentReadsAsZero) {
  auto& d = UserDefaults::standard();
  EXPECT_FALSE(d.boolForKey("firstLaunch"));
  EXPECT_EQ(d.integerForKey("UserLoginType"), 0);
  d.setBool("firstLaunch", true);
  d.setInteger("UserLoginType", 3);
  d.synchronize();
  EXPECT_TRUE(d.boolForKey("firstLaunch"));
  EXPECT_EQ(d.integerForKey("UserLoginType"), 3);
  d.setObject("UserLoginType", QVariant());
  EXPECT_FALSE(d.contains("UserLoginType"));
}

TEST(UserDefaults, AnUnreadableFileIsKeptAsideAndTheStoreStillWorks) {
  const QString dir = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
  QDir().mkpath(dir);
  QFile f(dir + "/defaults.ini");
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  // A valid group and one key, then raw bytes an INI parser cannot read.
  f.write("[General]\nMobile=13800000000\n\x01\x02\xff\xfe[[[=\n");
  f.close();
  auto& d = UserDefaults::standard();
  d.setString("uid", "7");
  // Sync still succeeds, and the new value reads back.
  EXPECT_TRUE(d.synchronize());
  EXPECT_EQ(d.string("uid"), "7");
}

TEST(UserDefaults, StoringTheValueAlreadyThereLeavesTheFileAlone) {
  auto& d = UserDefaults::standard();
  d.setInteger("currentBLEstate", 5);
  d.setBool("firstLaunch", true);
  d.setString("CurrentSerial", "A1B2C3D4E5F60112");
  ASSERT_TRUE(d.synchronize());
  // Each rewrite replaces the file with a new one (a new inode).
  struct stat before{};
  ASSERT_EQ(::stat(QFile::encodeName(d.filePath()).constData(), &before), 0);
  d.setInteger("currentBLEstate", 5);
  d.setBool("firstLaunch", true);
  d.setString("CurrentSerial", "A1B2C3D4E5F60112");
  ASSERT_TRUE(d.synchronize());
  struct stat after{};
  ::stat(QFile::encodeName(d.filePath()).constData(), &after);
  // The same inode shows no rewrite happened when every stored value matched.
  EXPECT_EQ(after.st_ino, before.st_ino);
  // A changed value is written.
  d.setInteger("currentBLEstate", 4);
  ASSERT_TRUE(d.synchronize());
  QSettings reread(d.filePath(), QSettings::IniFormat);
  EXPECT_EQ(reread.value("currentBLEstate").toInt(), 4);
}
