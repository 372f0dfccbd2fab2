/*
 * Checks the account settings singleton. With nothing stored it gives defaults. It builds one
 * credential dictionary per login type, keeps the password and session out of the plain settings
 * file, and keeps certain values through a logout wipe. An empty serial reads back as empty rather
 * than null.
 */
#include "app/AppConfig.h"
#include "platform/foundation/UserDefaults.h"

#include <QFile>

#include <gtest/gtest.h>

using platform::UserDefaults;

TEST(AppConfig, NothingStoredGivesSignedOutAndNoSerial) {
  auto& c = AppConfig::shareInstance();
  EXPECT_EQ(c.getLoginType(), 0);
  EXPECT_TRUE(c.getCurrentDeviceSerialNum().isNull());
}

// Both setters store a session, and "sess2" is the later one, so every type sees it.
// QVariantMap::keys() is sorted, which is why the expected lists are alphabetical. Types 0 and 7
// carry only the two common keys. Type 2 adds the Weibo key and type 3 the WeChat key, both filled
// from the same stored openid.
TEST(AppConfig, CredentialDictionaryHasExactlyTheFieldsOfItsType) {
  auto& c = AppConfig::shareInstance();
  UserDefaults::standard().setString("UUID", "ABC");
  c.setMobile("13800000000", "secret1", "7", "sess");
  c.setOpenID("open-1", "nick", "7", "sess2");
  struct Row {
    qint64 type;
    QStringList keys;
  } rows[] = {
      {0, {"iphone_token", "session_id"}},
      {1, {"iphone_token", "mobile", "password", "session_id"}},
      {2, {"iphone_token", "session_id", "sina_openid"}},
      {3, {"iphone_token", "session_id", "wx_openid"}},
      {7, {"iphone_token", "session_id"}},
  };
  for (const auto& r : rows) {
    const QVariantMap d = c.getUserInfoDictWithLoginType(r.type);
    EXPECT_EQ(d.keys(), r.keys) << r.type;
    EXPECT_EQ(d.value("session_id").toString(), "sess2");
    EXPECT_EQ(d.value("iphone_token").toString(), "ABC");
  }
  EXPECT_EQ(c.getUserInfoDictWithLoginType(2).value("sina_openid"), "open-1");
  EXPECT_EQ(c.getUserInfoDictWithLoginType(3).value("wx_openid"), "open-1");
  EXPECT_EQ(c.getUserInfoDictWithLoginType(1).value("password"), "secret1");
}

// With nothing stored, every type-1 key is still present, with empty text.
TEST(AppConfig, NeverStoredCredentialsAreSentAsEmptyText) {
  const QVariantMap d = AppConfig::shareInstance().getUserInfoDictWithLoginType(1);
  for (const QString& k : {"session_id", "iphone_token", "mobile", "password"}) {
    ASSERT_TRUE(d.contains(k));
    EXPECT_EQ(d.value(k).toString(), "");
  }
}

TEST(AppConfig, PasswordAndSessionNeverReachThePlainSettingsFile) {
  auto& c = AppConfig::shareInstance();
  c.setMobile("13800000000", "pw-Zq81", "7", "sess-Zq82");
  c.setSession("sess-Zq83");
  UserDefaults::standard().synchronize();
  QFile f(UserDefaults::standard().filePath());
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray text = f.readAll();
  EXPECT_TRUE(text.contains("13800000000"));
  EXPECT_FALSE(text.contains("pw-Zq81"));
  // The shared prefix covers both sessions written: the one from setMobile and the later
  // setSession.
  EXPECT_FALSE(text.contains("sess-Zq8"));
  // Both secrets can still be read through the config, so they are kept somewhere other than this
  // file.
  EXPECT_EQ(c.password(), "pw-Zq81");
  EXPECT_EQ(c.session(), "sess-Zq83");
}

TEST(AppConfig, WipeEmptiesTheAccountButKeepsTypeSerialAndInstallId) {
  auto& c = AppConfig::shareInstance();
  UserDefaults::standard().setString("UUID", "ID");
  c.setLoginType(1);
  c.setCurrentDeviceSerialNum("A1B2C3D4E5F60105");
  c.setMobile("13800000000", "pw", "7", "s");
  c.setOpenID("o", "n", "7", "s");
  c.wipeUserInfoByLogout();
  // The account keys stay in the settings with empty values instead of being removed.
  for (const QString& k : {"Mobile", "uid", "NickName", "OpenID"}) {
    EXPECT_TRUE(UserDefaults::standard().contains(k));
    EXPECT_EQ(UserDefaults::standard().string(k), "");
  }
  EXPECT_EQ(c.password(), "");
  EXPECT_EQ(c.session(), "");
  // The login type, the current serial and the install id all survive the wipe.
  EXPECT_EQ(c.getLoginType(), 1);
  EXPECT_EQ(c.getCurrentDeviceSerialNum(), "A1B2C3D4E5F60105");
  EXPECT_EQ(UserDefaults::standard().string("UUID"), "ID");
}

TEST(AppConfig, EmptyCurrentSerialReadsBackEmptyNotAbsent) {
  AppConfig::shareInstance().setCurrentDeviceSerialNum("");
  EXPECT_FALSE(AppConfig::shareInstance().getCurrentDeviceSerialNum().isNull());
}
