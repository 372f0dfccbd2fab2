#include "accounts/PhoneSignInCompletion.h"

#include "accounts/TimeStampMger.h"
#include "app/AppConfig.h"
#include "app/RootScreens.h"
#include "common/Helpers.h"
#include "device/FMDBManager.h"
#include "platform/foundation/KeyWindow.h"
#include "platform/foundation/Log.h"
#include "platform/net/JsonReply.h"

using platform::JsonReply;

namespace {
constexpr qint64 kPhoneLogin = 1;
}

std::optional<PhoneSignInCompletion::Account> PhoneSignInCompletion::accountFromReply(const QVariantMap& reply) {
  const QVariant data = reply.value("data");
  if (data.typeId() != QMetaType::QVariantMap) return std::nullopt;
  const QVariantMap fields = data.toMap();
  Account a;
  a.mobile = JsonReply::text(fields.value("mobile"));
  a.password = JsonReply::text(fields.value("password"));
  a.uid = JsonReply::text(fields.value("user_id"));
  a.session = JsonReply::text(reply.value("session"));
  if (a.mobile.isEmpty() || a.password.isEmpty() || a.session.isEmpty()) return std::nullopt;
  // The user id names the user's tables; one that could not name them signs nobody in.
  if (!Helpers::isValidUid(a.uid)) return std::nullopt;
  return a;
}

bool PhoneSignInCompletion::finish(const QVariantMap& reply) {
  const auto account = accountFromReply(reply);
  if (!account) {
    qCWarning(lcNet).noquote() << "sign-in reply without a usable account, nothing stored";
    return false;
  }
  return finish(*account);
}

bool PhoneSignInCompletion::finish(const Account& account) {
  AppConfig& config = AppConfig::shareInstance();
  config.setLoginType(kPhoneLogin);
  config.setMobile(account.mobile, account.password, account.uid, account.session);

  prepareUser(account.uid);

  // The home stack becomes the root at once, with the add-device page on top while the user
  // has no device.
  if (RootScreens* roots = RootScreens::current()) {
    roots->showSignedIn(kPhoneLogin);
  } else if (platform::KeyWindow::current()) {
    // A program without a window (a tool that only transfers) has no screens to change.
    qCWarning(lcApp) << "nobody to install the signed-in root";
  }
  return true;
}

void PhoneSignInCompletion::prepareUser(const QString& uid) {
  TimeStampMger& stamps = TimeStampMger::shareInstance();
  if (!stamps.isExsitUser(uid)) stamps.insertUserTime(uid, "0");
  FMDBManager::shareInstance().createDeviceTable();
}
