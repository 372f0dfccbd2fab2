/*
 * Drives the device-adding screen BlueToethConnectVC against a simulated Bluetooth world. For each
 * case it checks what the screen stores in the device registry, which screens it leaves on the
 * navigation stack and which alerts it raises. Fixture tests open the screen with open(), let
 * simulated time pass with advance(), then read rows(), currentSerial() and stackClassNames() to
 * see the outcome. The naming test calls the static helpers directly, with no screen. Timing
 * matters: the device is stored within 1.4 s of opening, but the screen hands over to the next
 * screen only after a further 300 ms.
 */
#include "device/BlueToethConnectVC.h"
#include "device/ConnectTesmaVC.h"
#include "device/WifiConnectVC.h"
#include "platform/ble/Peripheral.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/GifPlayer.h"
#include "platform/ui/Window.h"

#include "AddDeviceFixture.h"

using namespace platform;

namespace {
class BlueToethConnectVCTest : public AddDeviceFixture {
protected:
  // Pushes the connecting screen over the landing page, as the scanner's result does.
  QPointer<BlueToethConnectVC> open(const QString& serial) {
    // The serial is set before the push so the screen has it when it first runs, and settle() runs
    // the queued work, so a refused serial already has its alert up when this returns.
    QPointer<BlueToethConnectVC> vc = new BlueToethConnectVC;
    vc->setDeviceSerialStr(serial);
    rootNavigation()->pushViewController(vc, false);
    settle();
    return vc;
  }
  // Searches the whole root stack, not just the top, because the connecting screen sits over the
  // landing page; returns null once the landing page has been popped.
  ConnectTesmaVC* landing() {
    for (ViewController* vc : rootNavigation()->viewControllers())
      if (auto* l = qobject_cast<ConnectTesmaVC*>(vc)) return l;
    return nullptr;
  }
  // Adds the default simulated ORBIX and overrides only the type version in its status, which the
  // screen appends to the stored serial; the default 12 gives A1B2C3D4E5F60112 below.
  static SimulatedDevice* orbix(int version = 12) {
    SimulatedDevice* d = world().addOrbix(SimulatedWorld::kDefaultOrbixId);
    SimulatedDevice::Status s = d->status();
    s.typeVersion = version;
    d->setStatus(s);
    return d;
  }
};
}  // namespace

TEST(BlueToethConnectNaming, StoredSerialAndDefaultNames) {
  // storedSerial drops the last two characters of the scanned serial and appends the version text
  // unpadded: A1B2C3D4E5F60105 with 12 gives A1B2C3D4E5F601 followed by 12, with 5 a 15-character
  // result, with 100 a 17-character one.
  EXPECT_EQ(BlueToethConnectVC::storedSerial("A1B2C3D4E5F60105", "12"), "A1B2C3D4E5F60112");
  EXPECT_EQ(BlueToethConnectVC::storedSerial("A1B2C3D4E5F60105", "5"), "A1B2C3D4E5F6015");
  EXPECT_EQ(BlueToethConnectVC::storedSerial("A1B2C3D4E5F60105", "100"), "A1B2C3D4E5F601100");
  // reportedVersion accepts a string or integer holding a whole number up to 255 and strips
  // leading zeros (007 gives 7); 256, negatives, fractions, empty or non-numeric text, a null
  // variant, a map and a bool all give nullopt.
  struct V {
    QVariant in;
    std::optional<QString> out;
  } versions[] = {{"12", "12"}, {"5", "5"}, {"007", "7"}, {"255", "255"}, {12, "12"}, {"256", std::nullopt},
                  {"", std::nullopt}, {"-1", std::nullopt}, {"1.5", std::nullopt}, {"abc", std::nullopt},
                  {QVariant(), std::nullopt}, {QVariantMap{{"a", 1}}, std::nullopt}, {true, std::nullopt}};
  for (const V& v : versions) {
    SCOPED_TRACE(v.in.toString().toStdString());
    EXPECT_EQ(BlueToethConnectVC::reportedVersion(v.in), v.out);
  }
  // The default name puts the product word before a device number; an unknown product gets its own
  // wording in the same shape.
  EXPECT_EQ(BlueToethConnectVC::defaultName(product::kSelfieLight, 3), "我的ORBIX (设备3)");
  EXPECT_EQ(BlueToethConnectVC::defaultName(product::kMirror, 1), "我的TESMA (设备1)");
  EXPECT_EQ(BlueToethConnectVC::defaultName(product::kUnknown, 2), "未设别产品 (设备2)");
  EXPECT_EQ(BlueToethConnectVC::defaultNameFormat(product::kSelfieLight), "我的ORBIX (设备%d)");
  // Only the ORBIX and TESMA forms count as default names, so an unknown-product name is handled
  // like a user's own name and is not renumbered.
  EXPECT_TRUE(BlueToethConnectVC::isDefaultName("我的TESMA (设备12)"));
  EXPECT_FALSE(BlueToethConnectVC::isDefaultName("未设别产品 (设备1)"));
  EXPECT_FALSE(BlueToethConnectVC::isDefaultName("客厅的灯"));
}

// The whole screen for each reported version: connect, unlock, status, stored serial, home.
TEST_F(BlueToethConnectVCTest, SelfieLightIsStoredWithTheReportedVersionAndTheHomeStackTakesOver) {
  // Each row pairs a reported type version with the serial expected in the registry, following the
  // storedSerial rule above.
  struct Row {
    int version;
    QString stored;
  } rowsTable[] = {{12, "A1B2C3D4E5F60112"}, {5, "A1B2C3D4E5F6015"}, {100, "A1B2C3D4E5F601100"}};
  int user = 0;
  for (const Row& r : rowsTable) {
    SCOPED_TRACE(r.version);
    // Clearing the world and signing in as a new user gives each row an empty registry, so the new
    // device is the only row and takes number 1.
    world().clear();
    signInAs(QString("u%1").arg(++user));  // a fresh registry per row
    // The previous row ended on the home stack, so the landing page is pushed again when it is
    // gone.
    if (!landing()) rootNavigation()->pushViewController(new ConnectTesmaVC, false);
    settle();
    SimulatedDevice* d = orbix(r.version);

    QPointer<BlueToethConnectVC> vc = open(kOrbixSerial);
    ASSERT_NE(vc, nullptr);
    EXPECT_EQ(vc->product(), product::kSelfieLight);
    EXPECT_TRUE(vc->gifView()->isPlaying());
    EXPECT_EQ(vc->gifView()->gifName(), "bluetooth_connecting.gif");
    // Nothing becomes the current device until the status has come in.
    EXPECT_EQ(currentSerial(), "");
    EXPECT_EQ(vc->state(), BlueToethConnectVC::State::Scanning);

    advance(1400);  // connected, unlocked, status stored; not yet 1.5 s after the connection
    ASSERT_TRUE(d->isConnected());
    EXPECT_TRUE(d->isUnlocked());
    ASSERT_EQ(rows().size(), 1);
    EXPECT_EQ(rows()[0].value("serial"), r.stored);
    EXPECT_EQ(rows()[0].value("name"), "我的ORBIX (设备1)");
    EXPECT_EQ(rows()[0].value("isConnect"), "1");
    EXPECT_EQ(rows()[0].value("type_version"), QString::number(r.version));
    EXPECT_EQ(currentSerial(), r.stored);
    ASSERT_FALSE(vc.isNull());
    // The product image is filled in once the status is known.
    EXPECT_FALSE(vc->deviceTypeIV()->pixmap().isNull());
    EXPECT_EQ(stackClassNames().last(), "BlueToethConnectVC");

    // The extra 300 ms passes the 1.5 s mark after the connection, at which point the screen
    // replaces the whole stack with the home page and asks the menu to refresh.
    advance(300);
    settle();
    EXPECT_EQ(stackClassNames(), QStringList({"HomePageVC"}));
    EXPECT_GT(count("refreshLeftMenu"), 0);
    advance(3000);  // the link's last status request of this connection goes out
  }
}

// Default-named rows are numbered by their order among default-named rows only: the two ORBIX rows
// and the TESMA row become 1, 3 and 2 in table order, the user's name and the unknown-product name
// keep theirs, and the new device takes 4.
TEST_F(BlueToethConnectVCTest, DefaultNamesAreRenumberedAndEachKeepsItsProductWord) {
  FMDBManager& reg = FMDBManager::shareInstance();
  ASSERT_TRUE(reg.InsertDeviceInfo({{"name", "我的ORBIX (设备1)"}, {"serial", "111111111111010"}, {"isConnect", "0"}}));
  ASSERT_TRUE(reg.InsertDeviceInfo({{"name", "客厅的灯"}, {"serial", "222222222222010"}, {"isConnect", "0"}}));
  ASSERT_TRUE(reg.InsertDeviceInfo({{"name", "我的TESMA (设备7)"}, {"serial", "333333333333020"}, {"isConnect", "0"}}));
  ASSERT_TRUE(reg.InsertDeviceInfo({{"name", "未设别产品 (设备1)"}, {"serial", "444444444444030"}, {"isConnect", "0"}}));
  ASSERT_TRUE(reg.InsertDeviceInfo({{"name", "我的ORBIX (设备1)"}, {"serial", "555555555555010"}, {"isConnect", "0"}}));
  orbix();
  open(kOrbixSerial);
  advance(1400);
  EXPECT_EQ(names(), QStringList({"我的ORBIX (设备1)", "客厅的灯", "我的TESMA (设备2)", "未设别产品 (设备1)",
                                  "我的ORBIX (设备3)", "我的ORBIX (设备4)"}));
}

// A serial already in the registry is refused on opening: an alert shows, the animation stops or
// the screen is already gone, and the landing page is back on top.
TEST_F(BlueToethConnectVCTest, AnAddedSerialIsRefusedAndTheScreenGoesBack) {
  ASSERT_TRUE(FMDBManager::shareInstance().InsertDeviceInfo({{"name", "卧室"}, {"serial", kOrbixSerial}}));
  SimulatedDevice* d = orbix();
  // Emptying the link's scan id first means an empty scanningFor() later proves that the screen
  // started no scan of its own.
  link->scanBLEDevice("");
  QPointer<BlueToethConnectVC> vc = open(kOrbixSerial);
  ASSERT_NE(alert(), nullptr);
  EXPECT_EQ(alert()->alertTitle(), "提示");
  EXPECT_EQ(alert()->message(), "该设备已经添加");
  EXPECT_EQ(alert()->buttonTitles(), QStringList({"OK"}));
  EXPECT_TRUE(vc.isNull() || !vc->gifView()->isPlaying());
  EXPECT_EQ(rootNavigation()->topViewController()->metaObject()->className(), QString("ConnectTesmaVC"));
  alert()->pressButton(0);
  // Waiting past the link's time-out shows that the refused device is never connected and no
  // second row appears.
  advance(3000);
  EXPECT_FALSE(d->isConnected());
  EXPECT_EQ(link->scanningFor(), "");
  EXPECT_EQ(rows().size(), 1);
}

// The scanned serial carries version 05 but the device reports 12, so the stored serial equals the
// existing row's; that row is updated in place, keeping its user name and taking the new
// connection flag and battery level.
TEST_F(BlueToethConnectVCTest, TheSameDeviceWithAnotherVersionUpdatesItsRow) {
  ASSERT_TRUE(FMDBManager::shareInstance().InsertDeviceInfo(
      {{"name", "卧室"}, {"serial", "A1B2C3D4E5F60112"}, {"isConnect", "0"}, {"batlevel", "10"}}));
  orbix(12);
  open(kOrbixSerial);  // the code says version 05, the device 12
  advance(1400);
  ASSERT_EQ(rows().size(), 1);
  EXPECT_EQ(rows()[0].value("name"), "卧室");
  EXPECT_EQ(rows()[0].value("isConnect"), "1");
  EXPECT_EQ(rows()[0].value("batlevel"), "85");
  EXPECT_EQ(currentSerial(), "A1B2C3D4E5F60112");
}

TEST_F(BlueToethConnectVCTest, WrongSerialsAreRefusedWithoutScanning) {
  // Null, empty and too-short serials, two full-length serials the screen rejects, and raw scanner
  // text; each must be refused before any scan starts.
  const QString serials[] = {QString(), "", "0105", "A1B2C3D4E5F60305", "A1B2C3D4E5F69905", "serialnum=Orbix"};
  for (const QString& s : serials) {
    SCOPED_TRACE(s.toStdString());
    link->scanBLEDevice("");
    QPointer<BlueToethConnectVC> vc = open(s);
    ASSERT_NE(vc, nullptr);
    EXPECT_EQ(vc->state(), BlueToethConnectVC::State::Refused);
    ASSERT_NE(alert(), nullptr);
    EXPECT_EQ(alert()->message(), "产品序列号不正确");
    alert()->pressButton(0);
    // 6000 ms outlasts the link's time-out, so a scan started by mistake would show up here as a
    // time-out alert.
    advance(6000);
    EXPECT_EQ(alert(), nullptr);  // no time-out question follows
    EXPECT_FALSE(link->isScaning());
    EXPECT_EQ(link->scanningFor(), "");
    ASSERT_NE(vc, nullptr);
    // Goes back, so that the next serial opens a fresh screen over the landing page.
    vc->leftButtonHandle(nullptr);
    settle();
  }
  EXPECT_TRUE(rows().isEmpty());
}

// With the device out of range the link's time-out expires, and the screen asks whether to
// reconnect.
TEST_F(BlueToethConnectVCTest, ReconnectAfterATimeOutScansAgain) {
  SimulatedDevice* d = orbix();
  d->setInRange(false);
  QPointer<BlueToethConnectVC> vc = open(kOrbixSerial);
  advance(CBCentralSignleton::kConnectTimeoutMs);
  ASSERT_NE(alert(), nullptr);
  EXPECT_EQ(alert()->alertTitle(), "提示");
  EXPECT_EQ(alert()->message(), "连接设备超时");
  EXPECT_EQ(alert()->buttonTitles(), QStringList({"不重连", "重连"}));
  advance(20000);  // the question waits; nothing else comes up
  EXPECT_EQ(window()->presentedViewControllers().size(), 1);

  // The reconnect must clear a stale current serial, and the new scan targets the first 12
  // characters of the scanned serial.
  AppConfig::shareInstance().setCurrentDeviceSerialNum("stale");
  d->setInRange(true);
  alert()->pressButton(1);
  settle();
  EXPECT_EQ(currentSerial(), "");
  EXPECT_TRUE(link->isScaning());
  EXPECT_EQ(link->scanningFor(), "A1B2C3D4E5F6");
  advance(2000);
  EXPECT_TRUE(d->isConnected());
  EXPECT_EQ(currentSerial(), "A1B2C3D4E5F60112");
  EXPECT_EQ(stackClassNames(), QStringList({"HomePageVC"}));
}

// Declining the reconnect pops back to the landing page and switches it to the failed look through
// its callback.
TEST_F(BlueToethConnectVCTest, NoReconnectGoesBackToTheLandingPageInItsFailedLook) {
  QPointer<BlueToethConnectVC> vc = open(kOrbixSerial);  // nothing in range
  advance(CBCentralSignleton::kConnectTimeoutMs);
  ASSERT_NE(alert(), nullptr);
  ASSERT_NE(landing(), nullptr);
  ASSERT_FALSE(landing()->isShowingFailedLook());
  alert()->pressButton(0);
  settle();
  EXPECT_EQ(stackClassNames(), QStringList({"HomePageVC", "ConnectTesmaVC"}));
  ASSERT_NE(landing(), nullptr);
  EXPECT_TRUE(landing()->isShowingFailedLook());
  EXPECT_EQ(landing()->connectTipLabel()->text(), "设备连接失败");
  EXPECT_FALSE(landing()->slideTipLB()->isHidden());  // the swipe stays usable
  EXPECT_TRUE(rows().isEmpty());
}

// The link says nothing about a connection that hangs or fails; the screen still ends its wait.
TEST_F(BlueToethConnectVCTest, AConnectionThatNeverCompletesEndsInTheTimeOutQuestion) {
  // Hang leaves the link connecting forever and Fail is only logged, so neither posts a time-out;
  // the screen's own kConnectWaitMs timer, which is longer than the link's, must raise the
  // question.
  for (auto behaviour : {SimulatedDevice::ConnectBehaviour::Hang, SimulatedDevice::ConnectBehaviour::Fail}) {
    SCOPED_TRACE(int(behaviour));
    world().clear();
    FMDBManager::shareInstance().deleteDeviceFromFMDBViaType("serial", "A1B2C3D4E5F60112");
    if (!landing()) rootNavigation()->pushViewController(new ConnectTesmaVC, false);
    settle();
    SimulatedDevice* d = orbix();
    d->setConnectBehaviour(behaviour);
    open(kOrbixSerial);
    advance(CBCentralSignleton::kConnectTimeoutMs);
    EXPECT_EQ(alert(), nullptr);  // the scan found it; the link's timer is over
    // Runs on to the screen's own deadline, counted from opening.
    advance(BlueToethConnectVC::kConnectWaitMs - CBCentralSignleton::kConnectTimeoutMs);
    ASSERT_NE(alert(), nullptr);
    EXPECT_EQ(alert()->message(), "连接设备超时");
    EXPECT_EQ(count("connectTimeOut"), 0);

    // The device accepts again, so the reconnect chosen below completes.
    d->setConnectBehaviour(SimulatedDevice::ConnectBehaviour::Accept);
    alert()->pressButton(1);
    advance(2000);
    EXPECT_TRUE(d->isConnected());
    EXPECT_EQ(stackClassNames(), QStringList({"HomePageVC"}));
    // Lets the link's last status request go out before the next behaviour starts.
    advance(3000);
  }
}

// With the status request unanswered, the screen waits kStatusWaitMs after connecting, then raises
// the time-out question, stores nothing and drops the connection.
TEST_F(BlueToethConnectVCTest, ADeviceWithoutAUsableStatusIsNotStored) {
  SimulatedDevice* d = orbix();
  d->setReplyOverride(0x2F, QByteArray());  // never answers the status request
  QPointer<BlueToethConnectVC> vc = open(kOrbixSerial);
  advance(500);
  ASSERT_TRUE(d->isConnected());
  // Records the screen cannot use are passed over.
  NotificationCenter::defaultCenter().post("TurnOnInfo", QString("1"));
  // A map with a non-numeric type_version, and one with no type_version at all, fail like the
  // plain string, so none of the three is stored.
  NotificationCenter::defaultCenter().post("TurnOnInfo", QVariantMap{{"type_version", "x"}, {"batlevel", "9"}});
  NotificationCenter::defaultCenter().post("TurnOnInfo", QVariantMap{{"batlevel", "9"}});
  advance(BlueToethConnectVC::kStatusWaitMs);
  ASSERT_NE(alert(), nullptr);
  EXPECT_EQ(alert()->message(), "连接设备超时");
  EXPECT_TRUE(rows().isEmpty());
  EXPECT_EQ(currentSerial(), "");
  EXPECT_EQ(stackClassNames().last(), "BlueToethConnectVC");
  advance(2000);
  EXPECT_FALSE(d->isConnected());  // the unusable connection was dropped

  // With the override gone, the reconnect gets a real status and stores the device.
  d->clearReplyOverrides();
  alert()->pressButton(1);
  advance(3000);
  EXPECT_EQ(rows().size(), 1);
  EXPECT_EQ(stackClassNames(), QStringList({"HomePageVC"}));
}

// The real device is heard only after 800 ms; a status posted before any connection, followed by a
// bare connection notice, must not be taken as the screen's device.
TEST_F(BlueToethConnectVCTest, AStatusBeforeThisScreensConnectionIsNotItsDevice) {
  SimulatedDevice* d = orbix();
  d->setAdvertisingDelayMs(800);
  open(kOrbixSerial);
  advance(100);
  NotificationCenter::defaultCenter().post("TurnOnInfo", QVariantMap{{"type_version", "33"}, {"batlevel", "1"}});
  NotificationCenter::defaultCenter().post("didConnectedPeripheral");  // someone else's connection
  advance(100);
  EXPECT_TRUE(rows().isEmpty());
  EXPECT_EQ(currentSerial(), "");
  // The real connection and its own status then store the device with the version it reports, 12.
  advance(3000);
  ASSERT_EQ(rows().size(), 1);
  EXPECT_EQ(rows()[0].value("serial"), "A1B2C3D4E5F60112");
}

// A TESMA mirror is stored like an ORBIX, but the Wi-Fi form is then pushed over the connecting
// screen instead of the home stack taking over.
TEST_F(BlueToethConnectVCTest, MirrorGoesOnToTheWifiFormWithTheScannedSerial) {
  SimulatedDevice* d = world().addTesma(SimulatedWorld::kDefaultTesmaId);
  QPointer<BlueToethConnectVC> vc = open(kTesmaSerial);
  ASSERT_NE(vc, nullptr);
  EXPECT_EQ(vc->product(), product::kMirror);
  advance(1400);
  ASSERT_TRUE(d->isConnected());
  ASSERT_EQ(rows().size(), 1);
  EXPECT_EQ(rows()[0].value("name"), "我的TESMA (设备1)");
  EXPECT_EQ(rows()[0].value("serial"), "9F8E7D6C5B4A0212");
  advance(300);
  settle();
  EXPECT_EQ(stackClassNames(), QStringList({"HomePageVC", "ConnectTesmaVC", "BlueToethConnectVC", "WifiConnectVC"}));
  auto* wifi = qobject_cast<WifiConnectVC*>(rootNavigation()->topViewController());
  ASSERT_NE(wifi, nullptr);
  // The form receives the serial as scanned, not the stored one carrying the reported version.
  EXPECT_EQ(wifi->serialStr(), kTesmaSerial);
  ASSERT_NE(vc, nullptr);
  EXPECT_FALSE(vc->gifView()->isPlaying());

  // A later connection pushes no second form.
  NotificationCenter::defaultCenter().post("didConnectedPeripheral");
  // A second connection notice pushes nothing more, so the stack stays at four screens.
  advance(2000);
  EXPECT_EQ(stackClassNames().size(), 4);
}

// One link holds one device: the device just added is the only one flagged connected, whatever
// an earlier device's row still said.
TEST_F(BlueToethConnectVCTest, TheAddedDeviceIsTheOnlyOneFlaggedConnected) {
  ASSERT_TRUE(FMDBManager::shareInstance().InsertDeviceInfo(
      {{"name", "我的ORBIX (设备1)"}, {"serial", "A1B2C3D4E5F60112"}, {"isConnect", "1"}}));
  SimulatedDevice* d = world().addTesma(SimulatedWorld::kDefaultTesmaId);
  open(kTesmaSerial);
  advance(1400);
  ASSERT_TRUE(d->isConnected());
  ASSERT_EQ(rows().size(), 2);
  // The older row loses its flag once the new device is stored.
  EXPECT_EQ(rows()[0].value("isConnect"), "0");
  EXPECT_EQ(rows()[1].value("isConnect"), "1");

  // Its drop leaves none flagged.
  d->drop();
  // 3000 ms covers the link's one-second disconnect notice, which clears the dropped device's
  // flag.
  advance(3000);
  EXPECT_EQ(FMDBManager::shareInstance().returnOneColumnByType("isConnect"), QStringList({"0", "0"}));
}

// A status cut short tells neither kind nor version: nothing is stored, nothing becomes the
// current device, and the wait ends in the time-out question.
TEST_F(BlueToethConnectVCTest, ACutStatusReplyStoresNothing) {
  // Each cut reply replaces the device's answer to the status request, as the 0x2F override does
  // in the test above.
  const QByteArray cut[] = {hex("F2 06"), hex("F2 06 00 55 03 0C 01")};
  for (const QByteArray& reply : cut) {
    SCOPED_TRACE(reply.toHex(' ').toStdString());
    world().clear();
    SimulatedDevice* d = orbix();
    d->setReplyOverride(0x2F, reply);
    QPointer<BlueToethConnectVC> vc = open(kOrbixSerial);
    // Two seconds is well after connection and unlock, yet nothing has been stored.
    advance(2000);
    ASSERT_TRUE(d->isConnected());
    EXPECT_TRUE(rows().isEmpty());
    EXPECT_EQ(currentSerial(), "");
    advance(BlueToethConnectVC::kStatusWaitMs);
    ASSERT_NE(alert(), nullptr);
    EXPECT_EQ(alert()->message(), "连接设备超时");
    EXPECT_TRUE(rows().isEmpty());
    // Declining returns to the landing page, with the home page still below it.
    alert()->pressButton(0);
    settle();
    EXPECT_EQ(stackClassNames(), QStringList({"HomePageVC", "ConnectTesmaVC"}));
  }
}
