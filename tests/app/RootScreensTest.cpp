#include "accounts/PhoneSignInCompletion.h"
#include "app/AppConfig.h"
#include "app/NetworkManager.h"
#include "platform/ui/Window.h"
#include "support/DevServerFixture.h"
#include "support/LogCapture.h"
#include "support/TestRootScreens.h"

#include <memory>

// The services ask the installed root screens, not the application: none is launched here.
class RootScreensTest : public DevServerFixture {
protected:
  void SetUp() override {
    options.kdfIterations = 2000;
    DevServerFixture::SetUp();
  }
  TestRootScreens roots;
};

TEST_F(RootScreensTest, ARefusedSessionAsksForTheChooserOnceWithTheServersMessage) {
  const qint64 id = server().addSocialUser("sina", "wb-1", "Nick");
  AppConfig::shareInstance().setLoginType(2);
  AppConfig::shareInstance().setOpenID("wb-1", "Nick", QString::number(id), server().createSession(id));
  server().expireSessions();
  int calls = 0;
  for (int i = 0; i < 2; ++i)
    NetworkManager::shareInstance().postURL("/app/mirror/ios_light", {{"device_type", "C"}, {"device_version", "05"}},
                                            [&](const QVariantMap&) { ++calls; }, [&](const auto&) { ++calls; });
  ASSERT_TRUE(waitFor([this] { return server().requestCount("/app/mirror/ios_light") == 2; }));
  ASSERT_TRUE(networkIdle());
  EXPECT_EQ(roots.calls, QStringList({"chooser:登录已过期，请重新登录"}));
  EXPECT_EQ(calls, 0);
}

TEST_F(RootScreensTest, APhoneSignInAsksForTheSignedInRootOfTypeOne) {
  const QVariantMap reply{{"code", 1},
                          {"session", "S-1"},
                          {"data", QVariantMap{{"mobile", "13800138000"}, {"password", "abc123"}, {"user_id", "7"}}}};
  ASSERT_TRUE(PhoneSignInCompletion::finish(reply));
  EXPECT_EQ(roots.calls, QStringList({"signedIn:1"}));
  EXPECT_EQ(AppConfig::shareInstance().getLoginType(), 1);
}

// Without root screens: a program that shows no window (a tool) has no screens to change, and a
// sign-in there says nothing of them; a program that shows a window is missing its root
// screens, and says so.
class SignInWithoutRootScreensTest : public AppTestFixture {};

TEST_F(SignInWithoutRootScreensTest, OnlyAProgramShowingAWindowWarnsThatNobodyInstallsTheRoot) {
  const QVariantMap reply{{"code", 1},
                          {"session", "S-1"},
                          {"data", QVariantMap{{"mobile", "13800138000"}, {"password", "abc123"}, {"user_id", "7"}}}};
  for (const bool withWindow : {false, true}) {
    SCOPED_TRACE(withWindow ? "a window" : "no window");
    std::unique_ptr<platform::Window> shown;
    if (withWindow) {
      shown = std::make_unique<platform::Window>();
      shown->makeKeyAndVisible();
    }
    LogCapture log;
    ASSERT_TRUE(PhoneSignInCompletion::finish(reply));
    EXPECT_EQ(AppConfig::shareInstance().getLoginType(), 1);
    EXPECT_EQ(log.matching("signed-in root").size(), withWindow ? 1 : 0);
  }
}
