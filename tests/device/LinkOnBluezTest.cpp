// The link over the QtBluetooth backend against the BlueZ stand-in, where BlueZ's habits reach
// what the user sees: remembered lights, and a disconnect followed at once by a new scan.
#include "LinkTestFixture.h"
#include "device/DeviceCommand.h"
#include "platform/ble/Peripheral.h"
#include "platform/foundation/UserDefaults.h"
#include "support/BluezStandIn.h"

using namespace platform;

namespace {
constexpr const char* kId = "0123456789AB";

class LinkOnBluezTest : public LinkTestFixture {
protected:
  void SetUp() override {
    qputenv("KELVOR_BLE_BACKEND", "bluez");
    makeLinkFirst = false;
    LinkTestFixture::SetUp();
  }
  void TearDown() override { standIn.stop(); }

  // Starts the stand-in with this light, then the link, and waits until Bluetooth is on.
  void start(const BluezStandIn::LightOptions& light) {
    ASSERT_TRUE(standIn.start()) << standIn.error().toStdString();
    standIn.addLight("orbix", kId, light);
    link = &CBCentralSignleton::shareCentralManagerSignleton();
    ASSERT_TRUE(runWithRealTime([] { return UserDefaults::standard().integerForKey("currentBLEstate") == 5; },
                                15000));
  }
  bool unlocked() { return standIn.lightState(kId).value("unlocked").toBool(); }

  BluezStandIn standIn;
};
}  // namespace

// BlueZ lists the lights it remembers when a scan starts; one that is switched off must not be
// taken for found (the link would wait on BlueZ's own connect time-out and the screens for ever).
TEST_F(LinkOnBluezTest, ARememberedLightThatIsOffIsNotConnectedAndTheScanTimesOut) {
  ASSERT_NO_FATAL_FAILURE(start({.remembered = true, .advertising = false}));
  link->scanBLEDevice(kId);
  ASSERT_TRUE(runWithRealTime([&] { return count("connectTimeOut") > 0; }, CBCentralSignleton::kConnectTimeoutMs + 2000));
  EXPECT_EQ(link->activePeripheral(), nullptr);
  EXPECT_EQ(count("didConnectedPeripheral"), 0);

  // Switched on, the next scan finds it.
  standIn.setAdvertising(kId, true);
  link->scanBLEDevice(kId);
  ASSERT_TRUE(runWithRealTime([&] { return unlocked(); }, 15000));
  EXPECT_EQ(count("didConnectedPeripheral"), 1);
}

// The device card and the side menu disconnect and scan again at once.
TEST_F(LinkOnBluezTest, DisconnectAndScanAgainAtOnceReconnectsAndUnlocks) {
  ASSERT_NO_FATAL_FAILURE(start({}));
  link->scanBLEDevice(kId);
  ASSERT_TRUE(runWithRealTime([&] { return unlocked() && count("TurnOnInfo") > 0; }, 15000));
  posts.clear();
  link->disconnect();
  link->scanBLEDevice(kId);
  ASSERT_TRUE(runWithRealTime([&] { return count("didConnectedPeripheral") == 1 && unlocked(); }, 15000));
  EXPECT_EQ(count("connectTimeOut"), 0);
  EXPECT_EQ(link->activePeripheral()->state(), Peripheral::State::Connected);

  // The new link carries commands both ways.
  link->sendChangeLightCommand(3, 50);
  ASSERT_TRUE(runWithRealTime([&] { return count("ChangeLedStatus") == 1; }, 15000));
  EXPECT_TRUE(standIn.receivedFrames(kId).contains(DeviceCommand::changeLight(3, 50)));
}
