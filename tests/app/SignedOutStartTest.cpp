#include "app/AppConfig.h"
#include "app/AppDelegate.h"
#include "device/CBCentralSignleton.h"
#include "platform/foundation/SecureStore.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Window.h"
#include "support/DevServerFixture.h"
#include "support/PrivateKeyring.h"

#include <QHash>
#include <QRegularExpression>

using namespace platform;

namespace {
const QString kScenes = "/app/mirror/ios_light";
}

// What a start shows when the stored session is of no use any more.
class SignedOutStartTest : public DevServerFixture {
protected:
  void SetUp() override {
    options.kdfIterations = 2000;
    DevServerFixture::SetUp();
  }
  void TearDown() override {
    delegate.reset();
    settle();
    DevServerFixture::TearDown();
  }
  void restart() {
    delegate.reset();
    settle();
    delegate = launchApp();
    ASSERT_TRUE(delegate->isLaunched());
  }
  std::unique_ptr<AppDelegate> delegate;
};

TEST_F(SignedOutStartTest, ASessionTheServerRefusedStaysSignedOutAfterARestart) {
  const qint64 id = server().addSocialUser("wx", "wx-1", "Nick");
  AppConfig::shareInstance().setLoginType(3);
  AppConfig::shareInstance().setOpenID("wx-1", "Nick", QString::number(id), server().createSession(id));
  server().expireSessions();
  restart();
  // The home screen asks for its catalogue; the refusal sends the user back to the chooser.
  ASSERT_TRUE(waitFor([this] { return alert() != nullptr; }));
  EXPECT_EQ(alert()->message(), "登录已过期，请重新登录");
  EXPECT_EQ(stackClassNames(), QStringList({"GuideLoginVC"}));
  EXPECT_EQ(AppConfig::shareInstance().getLoginType(), 0);
  alert()->pressButton(0);

  const int requests = server().requestCount(kScenes);
  restart();
  EXPECT_EQ(stackClassNames(), QStringList({"GuideLoginVC"}));
  ASSERT_TRUE(networkIdle());
  EXPECT_EQ(alert(), nullptr);
  EXPECT_EQ(server().requestCount(kScenes), requests);
}

TEST_F(SignedOutStartTest, AStoredTypeWhoseSessionCannotBeReadOpensTheChooserAtOnce) {
  for (qint64 type : {1, 2, 3}) {
    SCOPED_TRACE(type);
    // Signed in on an earlier run whose secrets were not kept (no keyring).
    AppConfig::shareInstance().setLoginType(type);
    AppConfig::shareInstance().clearSecrets();
    AppConfig::shareInstance().setCurrentDeviceSerialNum("A1B2C3D4E5F60112");
    CBCentralSignleton::shareCentralManagerSignleton().scanBLEDevice("");
    restart();
    EXPECT_EQ(stackClassNames(), QStringList({"GuideLoginVC"}));
    ASSERT_TRUE(networkIdle());
    EXPECT_EQ(alert(), nullptr);
    // Signed out for this run only: a start that can read the session is signed in again.
    EXPECT_EQ(AppConfig::shareInstance().getLoginType(), type);
    EXPECT_TRUE(CBCentralSignleton::shareCentralManagerSignleton().scanningFor().isEmpty());
  }
  const QStringList requests = server().logLines().filter(QRegularExpression(" (POST|GET) "));
  EXPECT_TRUE(requests.isEmpty()) << requests.join("\n").toStdString();
}

// Under scripts/run a wrong or empty keyring password starts the app without its keyring.
TEST_F(SignedOutStartTest, AStartThatCannotReadTheSessionLeavesTheSignInForTheNextStartThatCan) {
  const qint64 id = server().addUser("13800138000", "abc123");
  ASSERT_GT(id, 0);
  const QString session = server().createSession(id);
  AppConfig::shareInstance().setLoginType(1);
  AppConfig::shareInstance().setMobile("13800138000", "abc123", QString::number(id), session);
  // The start without the keyring: none of the secrets is there.
  AppConfig::shareInstance().clearSecrets();
  restart();
  EXPECT_EQ(stackClassNames(), QStringList({"GuideLoginVC"}));
  ASSERT_TRUE(networkIdle());
  EXPECT_EQ(alert(), nullptr);
  EXPECT_EQ(AppConfig::shareInstance().getLoginType(), 1);
  EXPECT_EQ(UserDefaults::standard().string("Mobile"), "13800138000");

  // The next start reads the keyring, which kept them.
  SecureStore::instance().setValue("session", session);
  SecureStore::instance().setValue("Password", "abc123");
  const int requests = server().requestCount(kScenes);
  restart();
  ASSERT_FALSE(stackClassNames().isEmpty());
  EXPECT_EQ(stackClassNames().first(), "HomePageVC");
  ASSERT_TRUE(networkIdle());
  EXPECT_EQ(alert(), nullptr);
  // The home screen's catalogue request went out with the session, and the server took it.
  EXPECT_EQ(server().requestCount(kScenes), requests + 1);
  EXPECT_EQ(AppConfig::shareInstance().getLoginType(), 1);
  EXPECT_EQ(stackClassNames().first(), "HomePageVC");
}

TEST_F(SignedOutStartTest, AKeyringSessionOfAnotherAccountThanTheStoredOneSignsNobodyIn) {
  const qint64 first = server().addUser("13800138000", "abc123");
  const qint64 second = server().addUser("13900139000", "xyz789");
  ASSERT_GT(first, 0);
  ASSERT_GT(second, 0);
  const QString firstSession = server().createSession(first);
  AppConfig::shareInstance().setLoginType(1);
  AppConfig::shareInstance().setMobile("13800138000", "abc123", QString::number(first), firstSession);
  const QHash<QString, QString> keyring = {{"session", firstSession},
                                           {"Password", "abc123"},
                                           {"sessionUid", QString::number(first)}};
  // A run that could not read the keyring: the other account signs in; its plain values are
  // stored, its secrets stay in memory, and the keyring keeps the first account's.
  AppConfig::shareInstance().clearSecrets();
  restart();
  AppConfig::shareInstance().setMobile("13900139000", "xyz789", QString::number(second), server().createSession(second));
  AppConfig::shareInstance().setLoginType(1);

  // The next start reads the keyring: the first account's session under the second's number.
  AppConfig::shareInstance().clearSecrets();
  for (auto it = keyring.begin(); it != keyring.end(); ++it) SecureStore::instance().setValue(it.key(), it.value());
  restart();
  EXPECT_EQ(stackClassNames(), QStringList({"GuideLoginVC"}));
  ASSERT_TRUE(networkIdle());
  EXPECT_EQ(alert(), nullptr);
  EXPECT_EQ(AppConfig::shareInstance().getLoginType(), 0);
}

#ifdef KELVOR_HAVE_KEYCHAIN
TEST_F(SignedOutStartTest, WithAKeyringThatCannotBeReachedAStoredTypeOpensTheChooser) {
  // This machine runs no keyring service; the store finds none, or gives up waiting for it.
  qputenv("KELVOR_SECURE_STORE", "keyring");
  qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/kelvor-test-bus");
  AppConfig::shareInstance().setLoginType(1);
  delegate = std::make_unique<AppDelegate>();
  delegate->didFinishLaunchingWithOptions();
  advance(AppDelegate::kLaunchHoldMs + AppDelegate::kSecretsWaitMs);
  ASSERT_TRUE(delegate->isLaunched());
  settle();
  EXPECT_EQ(stackClassNames(), QStringList({"GuideLoginVC"}));
  EXPECT_EQ(alert(), nullptr);
  EXPECT_EQ(AppConfig::shareInstance().getLoginType(), 1);
}

// A keyring that answered and holds no session is the user's word: signed out for good. (One
// that could not be read keeps the stored sign-in, above.)
TEST_F(SignedOutStartTest, WithAKeyringThatAnswersAndHoldsNoSessionAStoredTypeSignsOutForGood) {
  PrivateKeyring keyring;
  ASSERT_TRUE(keyring.start()) << keyring.error().toStdString();
  qputenv("KELVOR_SECURE_STORE", "keyring");
  AppConfig::shareInstance().setLoginType(1);
  AppConfig::shareInstance().setCurrentDeviceSerialNum("A1B2C3D4E5F60112");
  delegate = std::make_unique<AppDelegate>();
  delegate->didFinishLaunchingWithOptions();
  advance(AppDelegate::kLaunchHoldMs);
  // The keyring answers in real time; the clock moves past the wait for it only once it has.
  ASSERT_TRUE(waitFor([this] { settle(); return delegate->isLaunched(); }, 20000));
  EXPECT_EQ(SecureStore::instance().backend(), SecureStore::Backend::Keyring);
  EXPECT_TRUE(SecureStore::instance().readFromKeyring());
  advance(AppDelegate::kSecretsWaitMs);
  EXPECT_EQ(stackClassNames(), QStringList({"GuideLoginVC"}));
  EXPECT_EQ(alert(), nullptr);
  EXPECT_EQ(AppConfig::shareInstance().getLoginType(), 0);
}
#endif
