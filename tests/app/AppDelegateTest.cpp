/*
 * Runs the app delegate's launch sequence on virtual time and checks what follows from the stored
 * state. That covers the first screen, the Bluetooth reconnect scan, the install id and side-menu
 * refreshes on link events. It also covers routing opened URLs to the Weibo and WeChat components,
 * and network status reporting. launch() proves that nothing is shown before the hold ends, to the
 * millisecond.
 */
#include "app/AppConfig.h"
#include "app/AppDelegate.h"
#include "device/CBCentralSignleton.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/Reachability.h"
#include "platform/social/WeChatComponent.h"
#include "platform/social/WeiboComponent.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "support/AppTestFixture.h"

#include <QRegularExpression>

using namespace platform;

class AppDelegateTest : public AppTestFixture {
protected:
  // Runs the launch sequence through the 2.0 s hold and the queued reconnect.
  void launch() {
    // One millisecond before kLaunchHoldMs the delegate is not launched and no window exists. The
    // last millisecond launches it, and settle() runs the queued reconnect.
    delegate = std::make_unique<AppDelegate>();
    EXPECT_TRUE(delegate->didFinishLaunchingWithOptions());
    advance(AppDelegate::kLaunchHoldMs - 1);
    EXPECT_FALSE(delegate->isLaunched());
    EXPECT_EQ(window(), nullptr);
    advance(1);
    ASSERT_TRUE(delegate->isLaunched());
    settle();
  }
  std::unique_ptr<AppDelegate> delegate;
};

TEST_F(AppDelegateTest, SignedOutStartShowsTheChooserAndScansNothing) {
  AppConfig::shareInstance().setCurrentDeviceSerialNum("A1B2C3D4E5F60105");
  launch();
  EXPECT_EQ(stackClassNames(), QStringList({"GuideLoginVC"}));
  EXPECT_FALSE(rootNavigation()->navigationBar()->hasShadow());
  EXPECT_TRUE(CBCentralSignleton::shareCentralManagerSignleton().scanningFor().isEmpty());
  // The window opens at 375 × 667.
  EXPECT_EQ(window()->size(), QSize(375, 667));
}

TEST_F(AppDelegateTest, SignedInWithNoDeviceLandsOnTheAddDevicePageUnanimated) {
  AppConfig::shareInstance().setLoginType(1);
  AppConfig::shareInstance().setSession("session-1");
  launch();
  EXPECT_EQ(stackClassNames(), QStringList({"HomePageVC", "ConnectTesmaVC"}));
  const auto& t = rootNavigation()->transitions();
  ASSERT_EQ(t.size(), 1);
  EXPECT_FALSE(t[0].animated);
}

// The scan target is the stored serial with its last four characters removed: "A1B2C3D4E5F60105"
// (16 characters) becomes "A1B2C3D4E5F6". A serial of four characters or fewer leaves nothing, and
// no scan starts.
TEST_F(AppDelegateTest, LaunchReconnectScansForTheSerialLessItsLastFourCharacters) {
  struct Row {
    QString stored;  // null = absent
    QString expectedScan;
  } rows[] = {
      {"A1B2C3D4E5F60105", "A1B2C3D4E5F6"},
      {"", ""},
      {QString(), ""},
      {"A12", ""},   // too short to hold an id: no scan, no crash
      {"0105", ""},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.stored.toStdString());
    AppConfig::shareInstance().setLoginType(1);
    AppConfig::shareInstance().setSession("session-1");
    AppConfig::shareInstance().setCurrentDeviceSerialNum(r.stored);
    // Scanning for "" clears the previous row's target, so each row's result is its own.
    CBCentralSignleton::shareCentralManagerSignleton().scanBLEDevice("");
    launch();
    EXPECT_EQ(CBCentralSignleton::shareCentralManagerSignleton().scanningFor(), r.expectedScan);
    // The delegate is destroyed and settled before the next launch builds a new one.
    delegate.reset();
    settle();
  }
}

TEST_F(AppDelegateTest, FirstLaunchMakesTheInstallIdOnceAndLaterLaunchesKeepIt) {
  launch();
  auto& d = UserDefaults::standard();
  EXPECT_TRUE(d.boolForKey("firstLaunch"));
  const QString id = d.string("UUID");
  // The id must be an uppercase hexadecimal UUID in 8-4-4-4-12 groups.
  EXPECT_TRUE(QRegularExpression("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$").match(id).hasMatch()) << id.toStdString();
  delegate.reset();
  settle();
  launch();
  // A second launch reads the stored id instead of making a new one.
  EXPECT_EQ(d.string("UUID"), id);
}

TEST_F(AppDelegateTest, LinkEventsAlwaysRefreshTheSideMenu) {
  launch();
  int refreshes = 0;
  QObject observer;
  NotificationCenter::defaultCenter().addObserver(&observer, "refreshLeftMenu", [&](const QVariant&) { ++refreshes; });
  NotificationCenter::defaultCenter().post("didConnectedPeripheral");
  NotificationCenter::defaultCenter().post("connectTimeOut");
  EXPECT_EQ(refreshes, 2);
}

TEST_F(AppDelegateTest, OpenedUrlsGoToWeiboFirstAndWeChatOnlyWhenDeclined) {
  launch();
  QList<QUrl> weibo, wechat;
  QObject::connect(&WeiboComponent::instance(), &WeiboComponent::answerReceived, [&](const QUrl& u) { weibo << u; });
  QObject::connect(&WeChatComponent::instance(), &WeChatComponent::answerReceived, [&](const QUrl& u) { wechat << u; });
  // Weibo's scheme is "wb" followed by its app key; WeChat's scheme is its app id. Both entry
  // points accept these, and an address no component claims returns false.
  const QUrl wb("wb" + WeiboComponent::instance().appKey() + "://response?id=1");
  const QUrl wx(WeChatComponent::instance().appId() + "://oauth?code=2");
  EXPECT_TRUE(delegate->openURL(wb));
  EXPECT_TRUE(delegate->handleOpenURL(wx));
  EXPECT_FALSE(delegate->openURL(QUrl("https://example.invalid/x")));
  EXPECT_EQ(weibo, QList<QUrl>({wb}));
  EXPECT_EQ(wechat, QList<QUrl>({wx}));
}

TEST_F(AppDelegateTest, AUrlOpenedDuringTheLaunchHoldIsHandedOverOnceTheComponentsAreRegistered) {
  QList<QUrl> wechat;
  QObject::connect(&WeChatComponent::instance(), &WeChatComponent::answerReceived, [&](const QUrl& u) { wechat << u; });
  delegate = std::make_unique<AppDelegate>();
  delegate->didFinishLaunchingWithOptions();
  const QUrl wx("wx8f3e2a1b6c0d4e97://oauth?code=2");
  // Opened during the hold, the URL is not delivered until the hold ends.
  delegate->openURLWhenLaunched(wx);
  EXPECT_TRUE(wechat.isEmpty());
  // Advancing by the whole hold launches the app and hands the queued URL to WeChat exactly once.
  advance(AppDelegate::kLaunchHoldMs);
  ASSERT_TRUE(delegate->isLaunched());
  EXPECT_EQ(wechat, QList<QUrl>({wx}));
}

// The network status is watched from the launch on; its backend is loaded once the first screen
// is painted, and a change after that reaches the observers as before, once per change.
TEST_F(AppDelegateTest, NetworkChangesAreReportedOnceTheFirstScreenIsPainted) {
  for (qint64 loginType : {0, 1}) {
    SCOPED_TRACE(loginType);
    AppConfig::shareInstance().setLoginType(loginType);
    AppConfig::shareInstance().setSession("session-1");
    QObject observer;
    QList<Reachability::Status> seen;
    NotificationCenter::defaultCenter().addObserver(&observer, "kNetworkReachabilityChangedNotification", [&](const QVariant& o) {
      // Each notification carries the Reachability object, and its current status is recorded.
      if (auto* r = qobject_cast<Reachability*>(o.value<QObject*>())) seen << r->currentReachabilityStatus();
    });
    launch();
    ASSERT_TRUE(window()->hasPaintedFirstFrame());
    Reachability::setForcedStatus(Reachability::NotReachable);
    Reachability::setForcedStatus(Reachability::ReachableViaWiFi);
    // Each forced change arrives once and in order, both signed out and signed in.
    EXPECT_EQ(seen, QList<Reachability::Status>({Reachability::NotReachable, Reachability::ReachableViaWiFi}));
    // Restores the real status for the next iteration.
    Reachability::clearForcedStatus();
    delegate.reset();
    settle();
  }
}
