#include "accounts/GuideLoginVC.h"
#include "accounts/PhoneLoginVC.h"
#include "accounts/VerifyCodeVC.h"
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
const QString kMobile = "13800138000";
const QString kPassword = "abc123";
}  // namespace

// A new user's life with the app: registration in the app, sign-out, sign-in, and starts with
// and without a keyring that kept the session.
class AccountLifeTest : public LaunchedAppFixture {
protected:
  // From the chooser through the phone sign-in; a new number goes on to the code screen.
  void phoneSignIn() {
    ASSERT_EQ(stackClassNames(), QStringList({"GuideLoginVC"}));
    qobject_cast<GuideLoginVC*>(rootNavigation()->rootViewController())->PhoneLoginButton()->click();
    settle();
    auto* login = qobject_cast<PhoneLoginVC*>(rootNavigation()->topViewController());
    ASSERT_NE(login, nullptr);
    login->mobileTextField()->setText(kMobile);
    login->pwdTextField()->setText(kPassword);
    login->confirmButton()->click();
  }
  static bool onHome() {
    return waitFor([] { return stackClassNames().value(0) == "HomePageVC"; });
  }
};

TEST_F(AccountLifeTest, ANewUserRegistersSignsOutSignsInAndStaysSignedInOnlyWhileTheSessionIsKept) {
  phoneSignIn();
  ASSERT_TRUE(waitFor([] { return qobject_cast<VerifyCodeVC*>(rootNavigation()->topViewController()); }));
  auto* code = qobject_cast<VerifyCodeVC*>(rootNavigation()->topViewController());
  ASSERT_TRUE(waitFor([code] { return !code->resendBtn()->isEnabled(); }));  // the code was sent
  code->codeTextField()->setText(server().lastSmsCode(kMobile));
  code->confirmBtn()->click();
  ASSERT_TRUE(onHome());
  EXPECT_EQ(stackClassNames(), QStringList({"HomePageVC", "ConnectTesmaVC"}));
  EXPECT_EQ(server().userCount(), 1);

  qobject_cast<HomePageVC*>(rootNavigation()->rootViewController())->selectLeftMenuType(LeftMenuView::Logout);
  settle();
  EXPECT_EQ(stackClassNames(), QStringList({"GuideLoginVC"}));
  EXPECT_EQ(AppConfig::shareInstance().getLoginType(), 0);

  phoneSignIn();
  ASSERT_TRUE(onHome());
  ASSERT_TRUE(networkIdle());

  // A keyring kept the session: the next start is signed in.
  restart();
  EXPECT_EQ(stackClassNames().value(0), "HomePageVC");
  ASSERT_TRUE(networkIdle());
  EXPECT_EQ(alert(), nullptr);
  EXPECT_EQ(AppConfig::shareInstance().getLoginType(), 1);

  // Without one the session is gone with the program: the chooser at once, nothing asked.
  AppConfig::shareInstance().clearSecrets();
  const QStringList before = server().logLines();
  restart();
  EXPECT_EQ(stackClassNames(), QStringList({"GuideLoginVC"}));
  ASSERT_TRUE(networkIdle());
  EXPECT_EQ(alert(), nullptr);
  EXPECT_EQ(server().logLines().size(), before.size());
}
