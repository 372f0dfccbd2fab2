#pragma once

#include <QString>
#include <QVariantMap>

#include <optional>

// The end of every successful phone-number sign-in (password sign-in, SMS-code registration,
// password reset): stores the account the server returned, gives the user a timestamp row and
// a device table, and installs the signed-in root (a program that shows no window, such as the
// transfer tool, has none to install). The reply is checked whole before anything is stored, so
// a reply the app cannot use leaves the user signed out as before.
class PhoneSignInCompletion {
public:
  // What a "code" 1 reply signs the user in as: "data"'s mobile, password and user_id and the
  // top-level "session", as the server sent them (not as typed).
  struct Account {
    QString mobile;
    QString password;
    QString uid;
    QString session;
  };

  // The account of a sign-in reply; nothing when "data" is missing or not an object, or any of
  // the four values is missing, empty or not text/number, or the user id is not a plain id.
  static std::optional<Account> accountFromReply(const QVariantMap& reply);

  // Signs the user in from `reply`. False when the reply carries no usable account; then
  // nothing at all has been stored or changed.
  static bool finish(const QVariantMap& reply);
  static bool finish(const Account& account);

  // The steps every sign-in takes for the user once the account is stored (the WeChat and
  // Weibo sign-ins too): a timestamp row when the user has none, and the device table.
  static void prepareUser(const QString& uid);
};
