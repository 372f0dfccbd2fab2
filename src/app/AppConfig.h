#pragma once

#include <QString>
#include <QVariantMap>

#include <functional>

// The signed-in account and the current device, kept between runs. Plain values live in the
// user defaults under their historical keys; the password and the session go to the secure
// store so they never land in the plain settings file.
class AppConfig {
public:
  static AppConfig& shareInstance();

  qint64 getLoginType() const;
  void setLoginType(qint64 type);

  void setMobile(const QString& mobile, const QString& andPassword, const QString& andUid,
                 const QString& andSession);
  void setOpenID(const QString& openID, const QString& andNick, const QString& andUid,
                 const QString& andSession);
  QVariantMap getUserInfoDictWithLoginType(qint64 type) const;

  void setCurrentDeviceSerialNum(const QString& serial);
  QString getCurrentDeviceSerialNum() const;  // null when absent, "" when stored empty

  void wipeUserInfoByLogout();
  // Forgets the password and the session (sign-out): nothing that could sign the account in
  // again stays on the device. The account's plain values are kept.
  void clearSecrets();

  // Secrets: the server session (renewed by server replies) and the phone password.
  QString session() const;
  // False when the kept session was given to another account than the stored user id.
  bool sessionIsTheUsers() const;
  void setSession(const QString& session);  // a renewal: stored without synchronising
  QString password() const;
  QString mobile() const;
  QString uid() const;

  // Fills the secrets from the system keyring; call once at start-up.
  void loadSecrets(std::function<void()> done = {});
  // True when the secrets held now are what the keyring holds (it answered); false without a
  // keyring, or when it did not answer, or failed.
  bool secretsRead() const;

private:
  AppConfig() = default;
  void storeSecret(const char* key, const QString& value);
  QString secret(const char* key) const;
};
