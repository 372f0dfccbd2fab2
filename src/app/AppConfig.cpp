/*
 * Keeps the account and device between runs in two stores. Plain values such as login type, mobile
 * number, user id, open id, nickname and device serial go to the user defaults. The password, the
 * session and the user id that session belongs to go through storeSecret and secret to the secure
 * store, and loadSecrets preloads exactly those three keys. Writers of plain values call
 * synchronize after their writes.
 */
#include "app/AppConfig.h"

#include "platform/foundation/SecureStore.h"
#include "platform/foundation/UserDefaults.h"

using platform::SecureStore;
using platform::UserDefaults;

namespace {
const char* kLoginType = "UserLoginType";
const char* kMobile = "Mobile";
const char* kPassword = "Password";
const char* kUid = "uid";
const char* kSession = "session";
// The user id the kept session was given to: the plain values can be of another account when a
// run that could not write the keyring signed that one in.
const char* kSessionUid = "sessionUid";
const char* kOpenID = "OpenID";
const char* kNickName = "NickName";
const char* kCurrentSerial = "CurrentSerial";
const char* kUUID = "UUID";
}  // namespace

AppConfig& AppConfig::shareInstance() {
  static AppConfig* config = new AppConfig;
  return *config;
}

void AppConfig::loadSecrets(std::function<void()> done) {
  SecureStore::instance().preload({kPassword, kSession, kSessionUid}, std::move(done));
}

bool AppConfig::secretsRead() const { return SecureStore::instance().readFromKeyring(); }

void AppConfig::storeSecret(const char* key, const QString& value) {
  // A null value removes the key, while an empty one is stored as empty text: clearSecrets
  // removes, wipeUserInfoByLogout stores "".
  if (value.isNull()) {
    SecureStore::instance().remove(key);
  } else {
    SecureStore::instance().setValue(key, value);
  }
}

QString AppConfig::secret(const char* key) const {
  // An absent key reads as a null QString.
  return SecureStore::instance().value(key).value_or(QString());
}

qint64 AppConfig::getLoginType() const { return UserDefaults::standard().integerForKey(kLoginType); }

void AppConfig::setLoginType(qint64 type) {
  UserDefaults::standard().setInteger(kLoginType, type);
  UserDefaults::standard().synchronize();
}

void AppConfig::setMobile(const QString& mobile, const QString& andPassword, const QString& andUid,
                          const QString& andSession) {
  auto& d = UserDefaults::standard();
  d.setString(kMobile, mobile);
  storeSecret(kPassword, andPassword);
  d.setString(kUid, andUid);
  storeSecret(kSession, andSession);
  // The owner is written with the same uid in the same call, so sessionIsTheUsers holds right
  // after.
  storeSecret(kSessionUid, andUid);
  d.synchronize();
}

void AppConfig::setOpenID(const QString& openID, const QString& andNick, const QString& andUid,
                          const QString& andSession) {
  auto& d = UserDefaults::standard();
  d.setString(kOpenID, openID);
  d.setString(kUid, andUid);
  d.setString(kNickName, andNick);
  storeSecret(kSession, andSession);
  storeSecret(kSessionUid, andUid);
  d.synchronize();
}

QVariantMap AppConfig::getUserInfoDictWithLoginType(qint64 type) const {
  auto& d = UserDefaults::standard();
  // A credential never stored is sent as the empty text, so the field set stays the same.
  auto text = [](const QString& s) { return s.isNull() ? QString("") : s; };
  QVariantMap dict;
  dict.insert("session_id", text(secret(kSession)));
  dict.insert("iphone_token", text(d.string(kUUID)));
  // Type 1 adds mobile and password. Types 2 and 3 both read the one stored open id and send it as
  // sina_openid or wx_openid. Any other type sends only the session and the token.
  switch (type) {
    case 1:
      dict.insert("mobile", text(d.string(kMobile)));
      dict.insert("password", text(secret(kPassword)));
      break;
    case 2:
      dict.insert("sina_openid", text(d.string(kOpenID)));
      break;
    case 3:
      dict.insert("wx_openid", text(d.string(kOpenID)));
      break;
    default:
      break;
  }
  return dict;
}

void AppConfig::setCurrentDeviceSerialNum(const QString& serial) {
  UserDefaults::standard().setString(kCurrentSerial, serial);
  UserDefaults::standard().synchronize();
}

QString AppConfig::getCurrentDeviceSerialNum() const { return UserDefaults::standard().string(kCurrentSerial); }

void AppConfig::wipeUserInfoByLogout() {
  auto& d = UserDefaults::standard();
  d.setString(kMobile, "");
  d.setString(kUid, "");
  d.setString(kNickName, "");
  d.setString(kOpenID, "");
  // Stored as empty text, not removed, so secret then returns "" rather than null.
  storeSecret(kSession, "");
  storeSecret(kPassword, "");
  storeSecret(kSessionUid, "");
  d.synchronize();
}

void AppConfig::clearSecrets() {
  storeSecret(kSession, QString());
  storeSecret(kPassword, QString());
  storeSecret(kSessionUid, QString());
}

bool AppConfig::sessionIsTheUsers() const {
  // A session kept before its user id was noted passes.
  const QString owner = secret(kSessionUid);
  // An owner wiped to "" or never written passes too, whatever the stored uid is.
  return owner.isEmpty() || owner == uid();
}

QString AppConfig::session() const { return secret(kSession); }
// Secure store only; no plain value changes, so nothing is synchronised.
void AppConfig::setSession(const QString& session) { storeSecret(kSession, session); }
QString AppConfig::password() const { return secret(kPassword); }
QString AppConfig::mobile() const { return UserDefaults::standard().string(kMobile); }
QString AppConfig::uid() const { return UserDefaults::standard().string(kUid); }
