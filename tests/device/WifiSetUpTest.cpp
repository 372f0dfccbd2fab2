/*
 * Exercises WiFi setup for a simulated mirror: it adds the mirror through the manual list or opens
 * the form directly, types a network name and password, and follows the waiting screen through its
 * timed question, success, failure and a dropped connection. The fixture routes every Qt log
 * message into g_log between SetUp and TearDown, so tests can check what was logged and what never
 * was. The helpers chain in this order: addMirrorFromTheManualList or openFormWithoutLandingPage
 * yields a form, and confirm turns it into the waiting screen. Each helper returns whatever
 * controller ends on top, cast to the expected class, so a wrong screen shows up as nullptr.
 */
#include "device/BlueToethConnectVC.h"
#include "device/ConnectTesmaVC.h"
#include "device/ManualConnectVC.h"
#include "device/WifiAnimationVC.h"
#include "device/WifiConnectVC.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/GifPlayer.h"

#include "AddDeviceFixture.h"

#include <QLineEdit>

using namespace platform;

namespace {
// Lines logged during the current test, in order; SetUp clears it so no test sees another's lines.
QStringList g_log;
// Ignores type and context, so messages of every level land in g_log alike.
void captureLog(QtMsgType, const QMessageLogContext&, const QString& msg) { g_log << msg; }

class WifiSetUpTest : public AddDeviceFixture {
protected:
  void SetUp() override {
    AddDeviceFixture::SetUp();
    g_log.clear();
    // The handler being replaced is kept so TearDown can reinstall it; without that, later tests
    // would go on logging into g_log.
    previous = qInstallMessageHandler(captureLog);
  }
  void TearDown() override {
    // Restored before the base teardown, so whatever that teardown logs goes to the earlier
    // handler.
    qInstallMessageHandler(previous);
    AddDeviceFixture::TearDown();
  }

  // Adds the simulated mirror the way a user without a QR code does: the manual list, a pick,
  // the connection; ends on the WiFi form.
  WifiConnectVC* addMirrorFromTheManualList() {
    // The mirror must exist before the list opens, or the scan below finds nothing.
    mirror = world().addTesma(SimulatedWorld::kDefaultTesmaId);
    // A QPointer so the check below can tell whether the list was destroyed during the wait,
    // instead of reading a dangling pointer.
    QPointer<ManualConnectVC> list = new ManualConnectVC;
    rootNavigation()->pushViewController(list, false);
    advance(1000);
    // Exactly one result is required; ADD_FAILURE records a non-fatal failure, and the nullptr
    // lets the caller's ASSERT_NE stop the test.
    if (!list || list->scanResultArr().size() != 1) {
      ADD_FAILURE() << "the manual list is " << (list ? "not showing the one mirror in range" : "gone");
      return nullptr;
    }
    list->pickRow(0);
    // 5000 ms of virtual time for the connection; anything other than a WifiConnectVC on top
    // yields nullptr.
    advance(5000);
    return qobject_cast<WifiConnectVC*>(rootNavigation()->topViewController());
  }
  WifiAnimationVC* confirm(WifiConnectVC* form, const QString& name, const QString& password) {
    form->wifiNameTF()->setText(name);
    form->wifiPwdTF()->setText(password);
    form->confirmButton()->click();
    settle();
    return qobject_cast<WifiAnimationVC*>(rootNavigation()->topViewController());
  }
  // Opens the form as the device page does: over the home screen, no landing page below.
  WifiConnectVC* openFormWithoutLandingPage(const QString& serial) {
    // Pops to the first controller so the pushed form sits directly on the home screen.
    rootNavigation()->popToViewController(rootNavigation()->viewControllers().first(), false);
    auto* form = new WifiConnectVC;
    form->setSerialStr(serial);
    rootNavigation()->pushViewController(form, false);
    settle();
    return form;
  }

  QtMessageHandler previous = nullptr;
  SimulatedDevice* mirror = nullptr;
};
}  // namespace

TEST_F(WifiSetUpTest, AMirrorIsAddedFromTheManualListAndGetsTheTypedNetworkSettings) {
  WifiConnectVC* form = addMirrorFromTheManualList();
  ASSERT_NE(form, nullptr);
  // The form keeps the serial ending 0205, while the stored row and the current serial end 0212.
  EXPECT_EQ(form->serialStr(), "9F8E7D6C0205");
  EXPECT_EQ(rows().size(), 1);
  EXPECT_EQ(rows()[0].value("serial"), "9F8E7D6C0212");
  EXPECT_EQ(rows()[0].value("name"), "我的TESMA (设备1)");
  EXPECT_EQ(currentSerial(), "9F8E7D6C0212");

  // Cleared so the comparison below sees only frames sent after confirming.
  mirror->clearFrames();
  WifiAnimationVC* waiting = confirm(form, "Home-5G", "s3cret,pw");
  ASSERT_NE(waiting, nullptr);
  EXPECT_EQ(waiting->wifiNameStr(), "Home-5G");
  EXPECT_EQ(waiting->wifiPassword(), "s3cret,pw");
  EXPECT_TRUE(waiting->wifiGifView()->isPlaying());
  EXPECT_EQ(waiting->wifiGifView()->gifName(), "wifi_connect.gif");
  advance(100);
  // Exactly two frames: the single byte 5F, then name and password joined by a comma with no
  // escaping, even though the password itself holds a comma.
  EXPECT_EQ(mirror->receivedFrames(), QList<QByteArray>({hex("5F"), QByteArray("Home-5G,s3cret,pw")}));
  // Checks every captured log line, so the password must not appear in any of them.
  for (const QString& line : g_log) EXPECT_FALSE(line.contains("s3cret")) << line.toStdString();
}

TEST_F(WifiSetUpTest, TheSettingsGoOnlyToTheFormsOwnMirror) {
  SimulatedDevice* orbix = world().addOrbix(SimulatedWorld::kDefaultOrbixId);
  connectTo(orbix);
  orbix->clearFrames();
  WifiConnectVC* form = openFormWithoutLandingPage(kTesmaSerial);
  ASSERT_NE(confirm(form, "Home", "secret"), nullptr);
  advance(100);
  // The connected ORBIX gets nothing, because the form addresses only the serial it was given.
  EXPECT_TRUE(orbix->receivedFrames().isEmpty());
}

TEST_F(WifiSetUpTest, ThePasswordStartsHiddenAndTheEyeShowsAndHidesIt) {
  WifiConnectVC* form = openFormWithoutLandingPage(kTesmaSerial);
  // Three checks with a toggle after each: hidden, then shown after one tap, then hidden after
  // two.
  for (bool shown : {false, true, false}) {
    EXPECT_EQ(form->isShowPwd(), shown);
    EXPECT_EQ(form->wifiPwdTF()->echoMode(), shown ? QLineEdit::Normal : QLineEdit::Password);
    EXPECT_EQ(form->showPwdIcon()->property("pictureName").toString(), shown ? "textField_vision" : "pwd_openeye");
    form->tapToOpen();
  }
}

TEST_F(WifiSetUpTest, TheQuestionComesAfterThreeSecondsAndSuccessMakesANewHomeStack) {
  WifiConnectVC* form = addMirrorFromTheManualList();
  ASSERT_NE(form, nullptr);
  QPointer<WifiAnimationVC> waiting = confirm(form, "Home", "secret");
  ASSERT_NE(waiting, nullptr);
  // At 2990 ms there is no alert; ten more ms reach 3000 and the question appears, which pins the
  // boundary.
  advance(2990);
  EXPECT_EQ(alert(), nullptr);
  advance(10);
  ASSERT_NE(alert(), nullptr);
  ASSERT_NE(waiting, nullptr);
  EXPECT_EQ(waiting->currentAlertTag(), WifiAnimationVC::kQuestionTag);
  EXPECT_EQ(alert()->alertTitle(), "提示");
  EXPECT_EQ(alert()->buttonTitles(), QStringList({"点击连接失败", "点击连接成功"}));
  // Index 1 is the second button title.
  alert()->pressButton(1);
  settle();
  ASSERT_NE(alert(), nullptr);
  EXPECT_EQ(alert()->message(), "Wifi连接成功");
  ASSERT_NE(waiting, nullptr);
  EXPECT_FALSE(waiting->wifiGifView()->isPlaying());
  alert()->pressButton("好");
  settle();
  // Success replaces the whole stack with a single HomePageVC.
  EXPECT_EQ(stackClassNames(), QStringList({"HomePageVC"}));
}

TEST_F(WifiSetUpTest, AFailureLeadsBackToTheLandingPageOrToTheForm) {
  WifiConnectVC* form = addMirrorFromTheManualList();
  ASSERT_NE(form, nullptr);
  confirm(form, "Home", "secret");
  advance(3000);
  ASSERT_NE(alert(), nullptr);
  alert()->pressButton(0);
  advance(500);
  // Index 0 fails the attempt and, with a landing page below, returns to it in its failed look.
  EXPECT_EQ(stackClassNames(), QStringList({"HomePageVC", "ConnectTesmaVC"}));
  auto* landing = qobject_cast<ConnectTesmaVC*>(rootNavigation()->topViewController());
  ASSERT_NE(landing, nullptr);
  EXPECT_TRUE(landing->isShowingFailedLook());

  // From the device page there is no landing page: the user is back on the form.
  form = openFormWithoutLandingPage(kTesmaSerial);
  confirm(form, "Home", "secret");
  advance(3000);
  ASSERT_NE(alert(), nullptr);
  alert()->pressButton(0);
  advance(500);
  EXPECT_EQ(stackClassNames(), QStringList({"HomePageVC", "WifiConnectVC"}));
  // With no landing page, failure returns to the form and leaves no alert open.
  EXPECT_EQ(alert(), nullptr);
}

TEST_F(WifiSetUpTest, StillConnectingOnlyLogsAndADropPopsTheWaitingScreen) {
  WifiConnectVC* form = addMirrorFromTheManualList();
  ASSERT_NE(form, nullptr);
  QPointer<WifiAnimationVC> waiting = confirm(form, "Home", "secret");
  // Status "2" only adds the log line; the waiting screen stays on top.
  NotificationCenter::defaultCenter().post("WifiStatus", QStringLiteral("2"));
  settle();
  EXPECT_TRUE(g_log.contains("Wifi连接中..."));
  EXPECT_EQ(rootNavigation()->topViewController(), waiting.data());

  mirror->drop();
  advance(1500);
  // A drop pops the waiting screen within 1500 ms.
  EXPECT_EQ(rootNavigation()->topViewController(), form);
  advance(3000);  // a screen left within its first 3.0 s asks nothing
  EXPECT_EQ(alert(), nullptr);
}

// The mirror drops while the success message is up: "好" still leads to the new home stack.
TEST_F(WifiSetUpTest, ADropUnderTheSuccessMessageStillLeadsHome) {
  WifiConnectVC* form = addMirrorFromTheManualList();
  ASSERT_NE(form, nullptr);
  confirm(form, "Home", "secret");
  advance(3000);
  ASSERT_NE(alert(), nullptr);
  alert()->pressButton(1);
  settle();
  ASSERT_NE(alert(), nullptr);
  ASSERT_EQ(alert()->message(), "Wifi连接成功");
  mirror->drop();
  // After the drop the success alert stays up, and its button still leads to the single-screen
  // home stack.
  advance(1500);
  settle();
  ASSERT_NE(alert(), nullptr);
  alert()->pressButton("好");
  settle();
  EXPECT_EQ(alert(), nullptr);
  EXPECT_EQ(stackClassNames(), QStringList({"HomePageVC"}));
}
