/*
 * Tests the phone-number sign-in screen against the development server: the order of its input
 * checks, how each kind of login reply is handled, what is stored after a success, and the guard
 * against a double press. Each test launches the app at the chooser with the network forced
 * reachable and opens the phone screen from there. The helpers type the entries, press sign-in and
 * wait for an alert or a change of screen, then check that nothing of a user was kept. Replies are
 * canned per path, and stored state is read back from the app configuration and the timestamp
 * database.
 */
#include "accounts/GuideLoginVC.h"
#include "accounts/PhoneLoginVC.h"
#include "accounts/TimeStampMger.h"
#include "accounts/VerifyCodeVC.h"
#include "app/AppConfig.h"
#include "app/AppDelegate.h"
#include "device/FMDBManager.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/Reachability.h"
#include "platform/sqlite/SqliteDatabase.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "support/DevServerFixture.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>

#include <memory>

using namespace platform;

namespace {
// Counts UserList rows in the timestamp database: all of them for a null uid, otherwise those of
// that uid. Returns -1 when the database cannot be opened.
int timestampRows(const QString& uid = QString()) {
  SqliteDatabase db;
  if (!db.open(TimeStampMger::databasePath(), true)) return -1;
  if (uid.isNull()) return int(db.query("select * from UserList").size());
  return int(db.query("select * from UserList where uid=?", {uid}).size());
}

class PhoneLoginVCTest : public DevServerFixture {
protected:
  void SetUp() override {
    DevServerFixture::SetUp();
    // Forced before the launch, so every check that asks about the network sees it reachable
    // unless a test changes it.
    Reachability::setForcedStatus(Reachability::ReachableViaWiFi);
    delegate = launchApp();
    // The launch must leave only the chooser on the stack.
    ASSERT_EQ(stackClassNames(), QStringList({"GuideLoginVC"}));
    openPhoneSignIn();
  }
  void TearDown() override {
    delegate.reset();
    settle();
    // Cleared after the app is gone, so a later test does not inherit a forced status.
    Reachability::clearForcedStatus();
    DevServerFixture::TearDown();
  }

  void openPhoneSignIn() {
    auto* chooser = qobject_cast<GuideLoginVC*>(rootNavigation()->rootViewController());
    ASSERT_NE(chooser, nullptr);
    chooser->PhoneLoginButton()->click();
    settle();
    // Held in a QPointer, so a screen destroyed during a test reads as null and not as a dangling
    // pointer.
    screen = qobject_cast<PhoneLoginVC*>(topScreen());
    ASSERT_NE(screen, nullptr);
  }

  void type(const QString& mobile, const QString& password) {
    screen->mobileTextField()->setText(mobile);
    screen->pwdTextField()->setText(password);
  }

  // Presses the sign-in button and waits for what the reply brings: an alert or a new screen.
  void signInAndWait() {
    // A success replaces the window's root, so the root before the press is kept for comparison.
    ViewController* before = window()->rootViewController();
    screen->confirmButton()->click();
    // Any one of three outcomes ends the wait: an alert, a new root after a success, or another
    // top screen such as the verification page.
    ASSERT_TRUE(waitFor([&] {
      return alert() || window()->rootViewController() != before || topScreen() != screen.data();
    }));
    settle();
  }

  void expectSignedOut() {
    EXPECT_EQ(AppConfig::shareInstance().getLoginType(), 0);
    EXPECT_TRUE(AppConfig::shareInstance().mobile().isEmpty());
    EXPECT_TRUE(AppConfig::shareInstance().uid().isEmpty());
    EXPECT_TRUE(AppConfig::shareInstance().session().isEmpty());
    // No timestamp row means no user record was written.
    EXPECT_EQ(timestampRows(), 0);
  }

  std::unique_ptr<AppDelegate> delegate;
  QPointer<PhoneLoginVC> screen;
};
}  // namespace

TEST_F(PhoneLoginVCTest, ChecksRunInOrderAndAFailedCheckSendsNothing) {
  struct Row {
    bool network;
    QString mobile, password, message;
  } rows[] = {
      {false, "", "", "网络连接失败，请检查网络设置"},  // the network first, even with both fields empty
      {false, "13800138000", "abc123", "网络连接失败，请检查网络设置"},
      {true, "", "", "请输入正确的手机号码"},
      {true, "1380013800", "abc123", "请输入正确的手机号码"},
      {true, "138 0013 8000", "abc123", "请输入正确的手机号码"},
      {true, "+8613800138000", "abc123", "请输入正确的手机号码"},
      {true, "15400138000", "abc123", "请输入正确的手机号码"},
      {true, "13800138000", "", "您输入的密码为空"},  // not the rule's message
      {true, "13800138000", "abc12", "请输入6～20位且不包含特殊字符的密码"},
      {true, "13800138000", "abc 123", "请输入6～20位且不包含特殊字符的密码"},
      {true, "13800138000", "abc123!", "请输入6～20位且不包含特殊字符的密码"},
      {true, "13800138000", "a23456789012345678901", "请输入6～20位且不包含特殊字符的密码"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE((r.mobile + " / " + r.password).toStdString());
    Reachability::setForcedStatus(r.network ? Reachability::ReachableViaWiFi : Reachability::NotReachable);
    type(r.mobile, r.password);
    // Called directly, not through a click, so each row runs the checks alone.
    screen->loginAction();
    settle();
    AlertController* a = alert();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->alertTitle(), "提示");
    EXPECT_EQ(a->message(), r.message);
    EXPECT_EQ(a->buttonTitles(), QStringList({"OK"}));
    // A failed check must not leave the screen waiting for a reply.
    EXPECT_FALSE(screen->isSigningIn());
    a->pressButton(0);
    settle();
  }
  // A condition that is never true simply waits 100 ms, so a request sent late would still be
  // counted.
  waitFor([] { return false; }, 100);
  EXPECT_EQ(server().requestCount("/app/user/login"), 0);
  expectSignedOut();
}

TEST_F(PhoneLoginVCTest, RegisteredUserSignsInWithTheServersValuesAndLandsOnTheAddDevicePage) {
  ASSERT_GT(server().addUser("13800138000", "abc123"), 0);
  // Stored under UUID, and expected back as the request's iphone_token.
  UserDefaults::standard().setString("UUID", "INSTALL-1");
  type("13800138000", "abc123");
  signInAndWait();
  EXPECT_EQ(alert(), nullptr);
  // A user without a device lands on HomePageVC with the add-device screen pushed, unanimated.
  EXPECT_EQ(stackClassNames(), QStringList({"HomePageVC", "ConnectTesmaVC"}));
  EXPECT_FALSE(rootNavigation()->transitions().last().animated);

  const QVariantMap sent = server().lastFields("/app/user/login");
  EXPECT_EQ(sent.value("mobile"), "13800138000");
  EXPECT_EQ(sent.value("password"), "abc123");
  EXPECT_EQ(sent.value("iphone_token"), "INSTALL-1");
  EXPECT_FALSE(sent.contains("session_id"));  // a client of its own, no session envelope

  AppConfig& c = AppConfig::shareInstance();
  EXPECT_EQ(c.getLoginType(), 1);
  EXPECT_EQ(c.mobile(), "13800138000");
  EXPECT_EQ(c.password(), "abc123");
  EXPECT_FALSE(c.uid().isEmpty());
  EXPECT_FALSE(c.session().isEmpty());
  EXPECT_EQ(timestampRows(c.uid()), 1);
  // Each signed-in user gets a device table named "Tesma_" plus the uid.
  EXPECT_TRUE(FMDBManager::shareInstance().deviceDB()->tableExists("Tesma_" + c.uid()));
}

TEST_F(PhoneLoginVCTest, StoresWhatTheServerReturnsNotWhatWasTyped) {
  // The server answers for another account than the one typed (its session is a real one, so
  // the home screen's own requests are accepted).
  const qint64 id = server().addUser("13900139000", "server1");
  ASSERT_GT(id, 0);
  const QString session = server().createSession(id);
  // The reply names another mobile, password and a numeric user_id, and these are what must be
  // stored.
  server().setCannedReply("/app/user/login",
                          {200, "text/html",
                           QString(R"({"code":1,"msg":"ok","session":"%1","data":{"mobile":"13900139000","password":"server1","user_id":%2}})")
                               .arg(session)
                               .arg(id)
                               .toUtf8(),
                           0});
  type("13800138000", "abc123");
  signInAndWait();
  AppConfig& c = AppConfig::shareInstance();
  EXPECT_EQ(c.mobile(), "13900139000");
  EXPECT_EQ(c.password(), "server1");
  EXPECT_EQ(c.uid(), QString::number(id));
  EXPECT_EQ(c.session(), session);
  EXPECT_EQ(timestampRows(QString::number(id)), 1);
  EXPECT_EQ(stackClassNames(), QStringList({"HomePageVC", "ConnectTesmaVC"}));
}

TEST_F(PhoneLoginVCTest, EachReplyHasItsOutcomeAndUnusableOnesStoreNothing) {
  struct Row {
    const char* name;
    devserver::DevServer::CannedReply reply;
    QString alertMessage;  // null: no alert
    QString screenOnTop;
  } rows[] = {
      {"unknown number", {200, "text/html", R"({"code":3,"msg":"该手机号尚未注册"})", 0}, QString(), "VerifyCodeVC"},
      {"refused", {200, "text/html", R"({"code":0,"msg":"手机号或密码错误"})", 0}, "手机号或密码错误", "PhoneLoginVC"},
      {"refused without msg", {200, "text/html", R"({"code":0})", 0}, "网络连接发生错误", "PhoneLoginVC"},
      {"code as text", {200, "text/html", R"({"code":"1","session":"s","data":{"mobile":"13800138000","password":"abc123","user_id":"5"}})", 0},
       "网络连接发生错误", "PhoneLoginVC"},
      {"other code", {200, "text/html", R"({"code":2})", 0}, "网络连接发生错误", "PhoneLoginVC"},
      {"no code", {200, "text/html", R"({"msg":"?"})", 0}, "网络连接发生错误", "PhoneLoginVC"},
      {"success without data", {200, "text/html", R"({"code":1,"session":"s"})", 0}, "网络连接发生错误", "PhoneLoginVC"},
      {"data not an object", {200, "text/html", R"({"code":1,"session":"s","data":"x"})", 0}, "网络连接发生错误", "PhoneLoginVC"},
      {"data without user id", {200, "text/html", R"({"code":1,"session":"s","data":{"mobile":"13800138000","password":"abc123"}})", 0},
       "网络连接发生错误", "PhoneLoginVC"},
      {"user id that names no table", {200, "text/html", R"({"code":1,"session":"s","data":{"mobile":"13800138000","password":"abc123","user_id":"a;drop"}})", 0},
       "网络连接发生错误", "PhoneLoginVC"},
      {"no session", {200, "text/html", R"({"code":1,"data":{"mobile":"13800138000","password":"abc123","user_id":"5"}})", 0},
       "网络连接发生错误", "PhoneLoginVC"},
      {"empty body", {200, "text/html", "", 0}, "网络连接发生错误", "PhoneLoginVC"},
      {"json null", {200, "text/html", "null", 0}, "网络连接发生错误", "PhoneLoginVC"},
      {"json array", {200, "text/html", "[1,2]", 0}, "网络连接发生错误", "PhoneLoginVC"},
      {"not json", {200, "text/html", "<html>busy</html>", 0}, "网络连接发生错误", "PhoneLoginVC"},
      {"server error", {500, "text/html", R"({"code":1})", 0}, "网络连接发生错误", "PhoneLoginVC"},
      {"other content type", {200, "application/json", R"({"code":0,"msg":"x"})", 0}, "网络连接发生错误", "PhoneLoginVC"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    server().setCannedReply("/app/user/login", r.reply);
    type("13800138000", "abc123");
    signInAndWait();
    // The top screen is compared by class name, since verification pushes a new screen instead of
    // alerting.
    EXPECT_EQ(QString(rootNavigation()->topViewController()->metaObject()->className()), r.screenOnTop);
    if (r.alertMessage.isNull()) {
      EXPECT_EQ(alert(), nullptr);
    } else {
      ASSERT_NE(alert(), nullptr);
      EXPECT_EQ(alert()->alertTitle(), "提示");
      EXPECT_EQ(alert()->message(), r.alertMessage);
      EXPECT_EQ(alert()->buttonTitles(), QStringList({"OK"}));
      alert()->pressButton(0);
      settle();
    }
    if (auto* verify = qobject_cast<VerifyCodeVC*>(rootNavigation()->topViewController())) {
      // The verification page gets the typed mobile and password and type 0; backing out returns
      // to the phone screen.
      EXPECT_EQ(verify->mobileStr(), "13800138000");
      EXPECT_EQ(verify->registerPwdStr(), "abc123");
      EXPECT_EQ(verify->aType(), 0);
      verify->backAction();
      settle();
    }
    // Every row must end on the chooser and phone screen with nothing stored, so the next row
    // starts the same way.
    EXPECT_EQ(stackClassNames(), QStringList({"GuideLoginVC", "PhoneLoginVC"}));
    expectSignedOut();
  }
}

TEST_F(PhoneLoginVCTest, TwoQuickPressesSendOneRequestAndSignInOnce) {
  ASSERT_GT(server().addUser("13800138000", "abc123"), 0);
  // Counts root replacements, one for each completed sign-in.
  QSignalSpy rootChanges(window(), &Window::rootChanged);
  type("13800138000", "abc123");
  screen->confirmButton()->click();
  screen->confirmButton()->click();
  // Still signing in after the second press, which sent nothing more.
  EXPECT_TRUE(screen->isSigningIn());
  ASSERT_TRUE(waitFor([&] { return rootChanges.count() > 0; }));
  // An extra 200 ms, so a second request or a second root change would show up in the counts.
  waitFor([] { return false; }, 200);
  EXPECT_EQ(server().requestCount("/app/user/login"), 1);
  EXPECT_EQ(rootChanges.count(), 1);
}

TEST_F(PhoneLoginVCTest, SecondSignInAddsNoTimestampRowAndADeviceOwnerGoesStraightHome) {
  ASSERT_GT(server().addUser("13800138000", "abc123"), 0);
  type("13800138000", "abc123");
  signInAndWait();
  const QString uid = AppConfig::shareInstance().uid();
  ASSERT_FALSE(uid.isEmpty());
  // A stored device makes the next sign-in that of a device owner.
  ASSERT_TRUE(FMDBManager::shareInstance().InsertDeviceInfo(
      {{"name", "我的ORBIX (设备1)"}, {"serial", "A1B2C3D4E5F60112"}, {"isConnect", "0"}}));

  // Signed out and back in: same user id, one timestamp row, no add-device page.
  AppConfig::shareInstance().wipeUserInfoByLogout();
  // After the wipe the login controller is set up again, so the chooser and phone screen are
  // opened anew.
  delegate->setUpLoginController();
  settle();
  openPhoneSignIn();
  type("13800138000", "abc123");
  signInAndWait();
  EXPECT_EQ(AppConfig::shareInstance().uid(), uid);
  EXPECT_EQ(timestampRows(uid), 1);
  // A single row in all: the second sign-in reused the first one's row.
  EXPECT_EQ(timestampRows(), 1);
  // With a device stored, home is the only screen and no add-device page is pushed.
  EXPECT_EQ(stackClassNames(), QStringList({"HomePageVC"}));
}

TEST_F(PhoneLoginVCTest, PasswordEyeAndBackButton) {
  EXPECT_EQ(screen->pwdTextField()->echoMode(), QLineEdit::Password);
  screen->tapShowPwd();
  EXPECT_TRUE(screen->isShowPwd());
  EXPECT_EQ(screen->pwdTextField()->echoMode(), QLineEdit::Normal);
  screen->tapShowPwd();
  EXPECT_EQ(screen->pwdTextField()->echoMode(), QLineEdit::Password);
  EXPECT_FALSE(rootNavigation()->isNavigationBarHidden());
  screen->forgetPassWord();
  settle();
  EXPECT_EQ(stackClassNames(), QStringList({"GuideLoginVC", "PhoneLoginVC", "ForgetPasswordVC"}));
  // The forgot-password page is popped first, then the phone screen's back returns to the chooser.
  rootNavigation()->popViewControllerAnimated(false);
  screen->backAction();
  settle();
  EXPECT_EQ(stackClassNames(), QStringList({"GuideLoginVC"}));
  EXPECT_TRUE(rootNavigation()->isNavigationBarHidden());  // the chooser hides it again
}
