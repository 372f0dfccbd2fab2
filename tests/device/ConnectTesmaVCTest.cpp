/*
 * Tests the landing page ConnectTesmaVC that starts adding a device. A swipe up presents the code
 * scanner, and the scanner's result pushes the connecting or manual screen. Opening the page drops
 * any connection and clears the registry's connected flags, and a callback can switch the page to
 * its failed look. Each test starts with the page on top of the home page, drives it with
 * synthetic mouse events or direct calls, then checks the root stack, the presented controllers
 * and the alerts.
 */
#include "device/BlueToethConnectVC.h"
#include "device/ConnectGuideView.h"
#include "device/ConnectTesmaVC.h"
#include "device/ManualConnectVC.h"
#include "device/ScanViewController.h"
#include "platform/camera/CameraPermission.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Window.h"

#include "AddDeviceFixture.h"

#include <QTest>

using namespace platform;

namespace {
class ConnectTesmaVCTest : public AddDeviceFixture {
protected:
  // The camera backend and permission are set before the fixture builds the app, so that the
  // scanner presented by a swipe can open.
  void SetUp() override {
    qputenv("KELVOR_CAMERA_BACKEND", "synthetic");
    CameraPermission::setAuthorizationStatus(CameraPermission::Status::Authorized);
    AddDeviceFixture::SetUp();
    UserDefaults::standard().setBool("firstLaunchScanGuideView", true);
    page = qobject_cast<ConnectTesmaVC*>(rootNavigation()->topViewController());
    ASSERT_NE(page, nullptr);
  }

  // Presses at the centre of the swipe area and releases offset by the given vector, with no moves
  // in between.
  void swipe(QPoint by) {
    QWidget* area = page->upImgV();
    const QPoint from(area->width() / 2, area->height() / 2);
    QTest::mousePress(area, Qt::LeftButton, {}, from);
    QTest::mouseRelease(area, Qt::LeftButton, {}, from + by);
    settle();
  }
  // The scanner comes wrapped in its own navigation controller, so it is looked up as that
  // controller's root; this returns null when nothing, or something else, is presented.
  ScanViewController* presentedScanner() {
    auto* nav = qobject_cast<NavigationController*>(window()->presentedViewControllers().value(0));
    return nav ? qobject_cast<ScanViewController*>(nav->rootViewController()) : nullptr;
  }

  QPointer<ConnectTesmaVC> page;
};
}  // namespace

TEST_F(ConnectTesmaVCTest, OnlyASwipeUpOpensTheScannerInAStackOfItsOwn) {
  // Downward, sideways, mostly sideways and a 10-pixel upward drag all present nothing; only the
  // mainly upward 100-pixel drag opens the scanner.
  for (QPoint by : {QPoint(0, 100), QPoint(-100, 0), QPoint(100, 10), QPoint(0, -10)}) {
    swipe(by);
    EXPECT_TRUE(window()->presentedViewControllers().isEmpty());
  }
  swipe(QPoint(10, -100));
  ScanViewController* scanner = presentedScanner();
  ASSERT_NE(scanner, nullptr);
  EXPECT_EQ(stackClassNames(), QStringList({"HomePageVC", "ConnectTesmaVC"}));
}

TEST_F(ConnectTesmaVCTest, TheScannersResultLeadsOn) {
  // A code with a 12-character id pushes the connecting screen with the id plus 0105 as its
  // serial; a shorter id still pushes that screen, but with a null serial, which it then refuses.
  struct Row {
    const char* code;  // null: the manual link instead
    QString pushed;
    QString serial;
  } rowsTable[] = {
      {"serialnum=Orbix-A1B2C3D4E5F6", "BlueToethConnectVC", "A1B2C3D4E5F60105"},
      {"serialnum=Orbix-A1B2", "BlueToethConnectVC", QString()},  // no serial: the next screen says so
      {nullptr, "ManualConnectVC", QString()},
  };
  for (const Row& r : rowsTable) {
    SCOPED_TRACE(r.pushed.toStdString());
    page->swipeHandle(ConnectTesmaVC::SwipeDirection::Up);
    settle();
    ScanViewController* scanner = presentedScanner();
    ASSERT_NE(scanner, nullptr);
    if (r.code) {
      scanner->analyzeScanedSerialStr(r.code);
    } else {
      scanner->tapToManualConnect();
    }
    settle();
    EXPECT_TRUE(window()->presentedViewControllers().isEmpty() || alert());
    EXPECT_EQ(stackClassNames(), QStringList({"HomePageVC", "ConnectTesmaVC", r.pushed}));
    if (auto* connecting = qobject_cast<BlueToethConnectVC*>(rootNavigation()->topViewController())) {
      EXPECT_EQ(connecting->deviceSerialStr(), r.serial);
      if (r.serial.isNull()) {
        ASSERT_NE(alert(), nullptr);
        EXPECT_EQ(alert()->message(), "产品序列号不正确");
        alert()->pressButton(0);
      }
    }
    // Pops back to the page and waits 6000 ms to show that no late alert comes from the screen
    // just left.
    rootNavigation()->popToViewController(page, false);
    advance(6000);
    EXPECT_EQ(alert(), nullptr);
  }
}

// With a connection, opening the page refreshes the menu once, clears every isConnect flag and
// drops the link within 100 ms.
TEST_F(ConnectTesmaVCTest, OpeningThePageDropsTheConnectionAndClearsEveryFlag) {
  SimulatedDevice* d = world().addOrbix(SimulatedWorld::kDefaultOrbixId);
  FMDBManager& reg = FMDBManager::shareInstance();
  ASSERT_TRUE(reg.InsertDeviceInfo({{"name", "a"}, {"serial", "A1B2C3D4E5F60112"}, {"isConnect", "1"}}));
  ASSERT_TRUE(reg.InsertDeviceInfo({{"name", "b"}, {"serial", "B1B2C3D4E5F60112"}, {"isConnect", "1"}}));
  connectTo(d);
  const int before = count("refreshLeftMenu");
  rootNavigation()->pushViewController(new ConnectTesmaVC, true);
  settle();
  EXPECT_EQ(count("refreshLeftMenu"), before + 1);
  EXPECT_EQ(reg.returnOneColumnByType("isConnect"), QStringList({"0", "0"}));
  advance(100);
  EXPECT_FALSE(d->isConnected());
}

// Without a connection the flags are left as they were.
TEST_F(ConnectTesmaVCTest, WithoutAConnectionOpeningOnlyRefreshesTheMenu) {
  ASSERT_TRUE(FMDBManager::shareInstance().InsertDeviceInfo({{"name", "a"}, {"serial", "A1"}, {"isConnect", "1"}}));
  const int before = count("refreshLeftMenu");
  rootNavigation()->pushViewController(new ConnectTesmaVC, true);
  settle();
  EXPECT_EQ(count("refreshLeftMenu"), before + 1);
  EXPECT_EQ(FMDBManager::shareInstance().returnOneColumnByType("isConnect"), QStringList({"1"}));
}

// The guide shows only while firstLaunchConnectGuideView is false and sets it to true on showing,
// so the second page gets no guide.
TEST_F(ConnectTesmaVCTest, TheGuideShowsOnTheFirstAppearanceOnlyAndATapFadesItOut) {
  UserDefaults::standard().setBool("firstLaunchConnectGuideView", false);
  QPointer<ConnectTesmaVC> first = new ConnectTesmaVC;
  rootNavigation()->pushViewController(first, false);
  settle();
  ASSERT_NE(first, nullptr);
  QPointer<ConnectGuideView> guide = first->guideView();
  ASSERT_NE(guide, nullptr);
  EXPECT_TRUE(UserDefaults::standard().boolForKey("firstLaunchConnectGuideView"));
  advance(ConnectGuideView::kShowMs + 16);  // the last 16 ms animation step
  EXPECT_DOUBLE_EQ(guide->alpha(), 1.0);
  // The swipe hint stays above the dimming.
  ASSERT_NE(first, nullptr);
  QWidget* root = first->view();
  const QObjectList order = root->children();
  EXPECT_GT(order.indexOf(first->slideTipLB()), order.indexOf(guide.data()));
  EXPECT_GT(order.indexOf(first->upArrowIV()), order.indexOf(guide.data()));

  // A tap starts the fade; the guide still exists 50 ms before kDismissMs and is deleted just
  // after, once deferred deletes run.
  QTest::mouseClick(guide, Qt::LeftButton, {}, QPoint(10, 10));
  advance(ConnectGuideView::kDismissMs - 50);
  EXPECT_FALSE(guide.isNull());
  advance(100);
  settle();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(guide.isNull());

  rootNavigation()->pushViewController(new ConnectTesmaVC, false);
  settle();
  auto* second = qobject_cast<ConnectTesmaVC*>(rootNavigation()->topViewController());
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->guideView(), nullptr);
}

TEST_F(ConnectTesmaVCTest, FailedLookFromTheCallbackOrFromTheStart) {
  // false keeps the normal look; true switches to the failed look while keeping the swipe area
  // visible.
  page->connectFailedBlcok()(false);
  EXPECT_FALSE(page->isShowingFailedLook());
  EXPECT_FALSE(page->centerImage()->isHidden());
  page->connectFailedBlcok()(true);
  EXPECT_TRUE(page->isShowingFailedLook());
  EXPECT_EQ(page->connectTipLabel()->text(), "设备连接失败");
  EXPECT_FALSE(page->tipViewOne()->isHidden());
  EXPECT_TRUE(page->centerImage()->isHidden());
  EXPECT_TRUE(page->centerBgImage()->isHidden());
  EXPECT_TRUE(page->pointOne()->styleSheet().contains("#feb80b"));
  EXPECT_FALSE(page->upImgV()->isHidden());  // still offers the swipe

  // Calling setIsHideBottomViews before the push starts the page in the failed look, with the
  // swipe area, arrow and hint hidden.
  auto* failed = new ConnectTesmaVC;
  failed->setIsHideBottomViews(true);
  rootNavigation()->pushViewController(failed, false);
  settle();
  EXPECT_TRUE(failed->isShowingFailedLook());
  EXPECT_TRUE(failed->upImgV()->isHidden());
  EXPECT_TRUE(failed->upArrowIV()->isHidden());
  EXPECT_TRUE(failed->slideTipLB()->isHidden());

  // The callback holds the page weakly: once the page is gone it does nothing.
  const auto callback = failed->connectFailedBlcok();
  rootNavigation()->popViewControllerAnimated(false);
  settle();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  callback(true);
}

// The swipe area is watched until its last moment: the app can quit with the page up mid-press
// (the sanitizer build catches a filter that reads its pointers while Qt destroys the picture).
TEST_F(ConnectTesmaVCTest, TheAppCanQuitWhileTheSwipeAreaIsHeld) {
  QWidget* area = page->upImgV();
  QTest::mousePress(area, Qt::LeftButton, {}, QPoint(area->width() / 2, area->height() / 2));
  // Resetting the delegate tears the app down with the press still held; afterwards both the page
  // and the key window must be gone.
  delegate.reset();
  settle();
  EXPECT_TRUE(page.isNull());
  EXPECT_EQ(Window::keyWindow(), nullptr);
}
