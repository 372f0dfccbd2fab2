/*
 * Tests the password-change screen, reached from the home page's side menu, against the local
 * server. Set-up adds a user on the server and stores its mobile, password, id and a real session
 * as signed in. It waits for the home screen's requests to end, then opens the screen from the
 * menu. The tests cover the checks made before sending, the fields sent, which replies update the
 * stored credentials, the timed close after a success, and replies that bring no verdict.
 */
#include "accounts/ResetPasswordVC.h"
#include "app/AppConfig.h"
#include "app/AppDelegate.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/Reachability.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "scenes/HomePageVC.h"
#include "scenes/LeftMenuView.h"
#include "support/LaunchedAppFixture.h"

#include <QLineEdit>
#include <QPushButton>

using namespace platform;

namespace {
const QString kSetPwd = "/app/user/setPwd";
const QString kMobile = "13800138000";
}  // namespace

// Password change from the side menu, against the local server.
class ResetPasswordVCTest : public LaunchedAppFixture {
protected:
  void SetUp() override {
    LaunchedAppFixture::SetUp();
    userId = server().addUser(kMobile, "oldpass1");
    ASSERT_GT(userId, 0);
    // The session is created on the server, so the screen's requests are accepted.
    AppConfig::shareInstance().setMobile(kMobile, "oldpass1", QString::number(userId), server().createSession(userId));
    delegate->setUserLoginType(1);
    // The home screen's start-up requests end before the screen opens.
    ASSERT_TRUE(networkIdle());
    home = qobject_cast<HomePageVC*>(rootNavigation()->rootViewController());
    ASSERT_NE(home, nullptr);
    home->selectLeftMenuType(LeftMenuView::ManagePassword);
    settle();
    screen = qobject_cast<ResetPasswordVC*>(rootNavigation()->topViewController());
    ASSERT_NE(screen, nullptr);
  }
  void commit(const QString& oldPassword, const QString& newPassword) {
    screen->oldPwdTF()->setText(oldPassword);
    screen->nowPwdTF()->setText(newPassword);
    screen->commitButton()->click();
  }
  // Until the server's answer has been taken and its alert shows.
  bool answered() { return waitFor([this] { return alert() != nullptr; }); }

  HomePageVC* home = nullptr;
  ResetPasswordVC* screen = nullptr;
  qint64 userId = 0;
};

TEST_F(ResetPasswordVCTest, EntriesAreCheckedInOrderBeforeAnythingIsSent) {
  struct Row {
    bool network;
    QString oldPassword, newPassword, message;
  } rows[] = {
      {false, "", "", "网络连接失败，请检查网络设置"},
      {true, "", "", "请输入您的旧密码"},
      {true, "", "newpass2", "请输入您的旧密码"},
      {true, "x", "", "请输入您的新密码"},
      {true, "x", "abc12", "请输入6～20位且不包含特殊字符的新密码"},
      {true, "x", "new pass2", "请输入6～20位且不包含特殊字符的新密码"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.message.toStdString());
    Reachability::setForcedStatus(r.network ? Reachability::ReachableViaWiFi : Reachability::NotReachable);
    commit(r.oldPassword, r.newPassword);
    ASSERT_NE(alert(), nullptr);
    EXPECT_EQ(alert()->message(), r.message);
    EXPECT_EQ(alert()->buttonTitles(), QStringList({"OK"}));
    alert()->pressButton(0);
  }
  // Waits 100 ms, so a stray request would reach the server before the count of zero is read.
  waitFor([] { return false; }, 100);
  EXPECT_EQ(server().requestCount(kSetPwd), 0);
}

TEST_F(ResetPasswordVCTest, ASuccessStoresTheServersCredentialsAndClosesTheScreenAfterOneAndAHalfSeconds) {
  commit("oldpass1", "oldpass1");  // the same password again is sent like any other
  ASSERT_TRUE(answered());
  const QVariantMap sent = server().lastFields(kSetPwd);
  // QVariantMap keys come sorted. The request carries the session fields, unlike the login
  // request.
  EXPECT_EQ(sent.keys(), QStringList({"iphone_token", "mobile", "new_password", "old_password", "password", "session_id"}));
  EXPECT_EQ(sent.value("old_password").toString(), "oldpass1");
  alert()->pressButton(0);
  // The fake clock runs through the close delay, so this screen closes before the menu opens a new
  // one.
  advance(ResetPasswordVC::kCloseDelayMs);
  settle();

  home->selectLeftMenuType(LeftMenuView::ManagePassword);
  settle();
  screen = qobject_cast<ResetPasswordVC*>(rootNavigation()->topViewController());
  ASSERT_NE(screen, nullptr);
  const QString before = AppConfig::shareInstance().session();
  commit("oldpass1", "newpass2");
  ASSERT_TRUE(answered());
  EXPECT_EQ(alert()->message(), "密码修改成功");
  EXPECT_EQ(AppConfig::shareInstance().password(), "newpass2");
  // The stored session is replaced from the reply.
  EXPECT_NE(AppConfig::shareInstance().session(), before);
  EXPECT_EQ(AppConfig::shareInstance().getLoginType(), 1);
  // One millisecond short of the delay the screen is still on top; the last millisecond closes it.
  advance(ResetPasswordVC::kCloseDelayMs - 1);
  EXPECT_EQ(rootNavigation()->topViewController(), screen);
  advance(1);
  settle();
  EXPECT_NE(qobject_cast<ResetPasswordVC*>(rootNavigation()->topViewController()), screen);
  EXPECT_FALSE(stackClassNames().contains("ResetPasswordVC"));
}

TEST_F(ResetPasswordVCTest, ARefusalShowsTheServersMessageAndKeepsTheStoredCredentials) {
  const QString session = AppConfig::shareInstance().session();
  commit("wrongpass", "newpass2");
  ASSERT_TRUE(answered());
  // The server's own refusal message is shown.
  EXPECT_EQ(alert()->message(), "旧密码错误");
  alert()->pressButton(0);
  EXPECT_EQ(AppConfig::shareInstance().password(), "oldpass1");
  EXPECT_EQ(AppConfig::shareInstance().session(), session);
  EXPECT_EQ(AppConfig::shareInstance().uid(), QString::number(userId));
  // A refusal starts no timed close, even after the full delay.
  advance(ResetPasswordVC::kCloseDelayMs);
  EXPECT_EQ(rootNavigation()->topViewController(), screen);
}

TEST_F(ResetPasswordVCTest, ASuccessWithoutUsableDataKeepsTheStoredCredentials) {
  const QString session = AppConfig::shareInstance().session();
  // The reply echoes the stored session and has no data, so success is shown but the stored
  // password, uid and session stay.
  server().setCannedReply(kSetPwd, {200, "text/html", R"({"code":1,"login_state":1,"session_id":")" + session.toUtf8() + "\"}", 0});
  commit("oldpass1", "newpass2");
  ASSERT_TRUE(answered());
  EXPECT_EQ(alert()->message(), "密码修改成功");
  EXPECT_EQ(AppConfig::shareInstance().password(), "oldpass1");
  EXPECT_EQ(AppConfig::shareInstance().uid(), QString::number(userId));
  EXPECT_EQ(AppConfig::shareInstance().session(), session);
}

TEST_F(ResetPasswordVCTest, GoingBackBeforeTheCloseLeavesTheStackAsItIs) {
  commit("oldpass1", "newpass2");
  ASSERT_TRUE(answered());
  alert()->pressButton(0);
  // Left before the delay, so the timed close must not pop whatever screen is then on top.
  screen->backAction();
  settle();
  const QStringList stack = stackClassNames();
  EXPECT_FALSE(stack.contains("ResetPasswordVC"));
  advance(ResetPasswordVC::kCloseDelayMs);
  settle();
  EXPECT_EQ(stackClassNames(), stack);
}

// Replies that bring the screen neither an answer nor an error: each still ends its request, so
// the next press is sent.
TEST_F(ResetPasswordVCTest, AReplyWithoutAVerdictForTheScreenStillLetsTheNextChangeGoOut) {
  struct Row {
    const char* what;
    QByteArray body;
    bool sessionChangedMeanwhile;
  } rows[] = {
      {"no session verdict", R"({"code":0,"msg":"旧密码错误"})", false},
      {"a verdict as text", R"({"code":1,"login_state":"1"})", false},
      {"a refusal of a session no longer stored", R"({"code":0,"login_state":3,"login_msg":"x"})", true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    server().setCannedReply(kSetPwd, {200, "text/html", r.body, 0});
    const int before = server().requestCount(kSetPwd);
    commit("oldpass1", "newpass2");
    // Changed after sending, so the reply's refusal is about a session that is no longer stored.
    if (r.sessionChangedMeanwhile) AppConfig::shareInstance().setSession("signed-in-again");
    ASSERT_TRUE(networkIdle());
    settle();
    EXPECT_EQ(server().requestCount(kSetPwd), before + 1);
    EXPECT_EQ(alert(), nullptr);
    EXPECT_EQ(rootNavigation()->topViewController(), screen);
    // The request has ended, so the next press goes out and the count rises to before + 2.
    EXPECT_FALSE(screen->isCommitting());

    commit("oldpass1", "newpass2");
    ASSERT_TRUE(networkIdle());
    settle();
    EXPECT_EQ(server().requestCount(kSetPwd), before + 2);
  }
}
