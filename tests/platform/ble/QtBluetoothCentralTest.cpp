#include "platform/ble/CentralManager.h"
#include "platform/ble/QtCentralManager.h"
#include "platform/ble/SimulatedCentralManager.h"
#include "support/AppTestFixture.h"
#include "support/BluezStandIn.h"

#include <QElapsedTimer>

using namespace platform;

using QtBluetoothCentralTest = AppTestFixture;

TEST_F(QtBluetoothCentralTest, TheBackendComesFromTheConfigurationAndDefaultsToBluez) {
  QObject owner;
  qputenv("KELVOR_BLE_BACKEND", "simulated");
  EXPECT_TRUE(qobject_cast<SimulatedCentralManager*>(CentralManager::create(&owner)));
  qputenv("KELVOR_BLE_BACKEND", "bluez");
  EXPECT_TRUE(qobject_cast<QtCentralManager*>(CentralManager::create(&owner)));
  qputenv("KELVOR_BLE_BACKEND", "carrier-pigeon");
  EXPECT_EQ(CentralManager::configuredBackend(), "bluez");
  qunsetenv("KELVOR_BLE_BACKEND");
  EXPECT_EQ(CentralManager::configuredBackend(), "bluez");
}

// These machines have no adapter: the real backend must start at once, report "unsupported"
// and ignore commands. With an adapter it reports its power state instead.
TEST_F(QtBluetoothCentralTest, StartsCleanlyAndReportsItsStateWithoutAnAdapter) {
  QElapsedTimer clock;
  clock.start();
  QtCentralManager central(nullptr);
  QList<int> states;
  QObject ctx;
  QObject::connect(&central, &CentralManager::didUpdateState, &ctx, [&](int s) { states << s; });
  EXPECT_EQ(central.state(), CentralManager::Unknown);
  // The state comes from an answer of the system bus (or at once without one).
  ASSERT_TRUE(waitFor([&] { return !states.isEmpty(); }, 3000));
  EXPECT_LT(clock.elapsed(), 3000);
  settle();
  ASSERT_EQ(states.size(), 1);
  EXPECT_TRUE(states[0] == CentralManager::Unsupported || states[0] == CentralManager::PoweredOff ||
              states[0] == CentralManager::PoweredOn);
  if (central.state() != CentralManager::PoweredOn) {
    central.scanForPeripherals({QBluetoothUuid(quint16(0xFFE0))});
    EXPECT_FALSE(central.isScanning());
    central.stopScan();
    central.connectPeripheral(nullptr);
    central.cancelPeripheralConnection(nullptr);
  }
}

namespace {
// A QtBluetooth central recording the states it reports.
struct RecordingCentral {
  RecordingCentral() : central(nullptr) {
    QObject::connect(&central, &CentralManager::didUpdateState, &ctx, [this](int s) { states << s; });
  }
  QtCentralManager central;
  QObject ctx;
  QList<int> states;
};
}  // namespace

// Real time on the stand-in: generous for a loaded machine; a passing wait returns early.
static bool reaches(RecordingCentral& c, int state) {
  struct Wait : AppTestFixture {
    using AppTestFixture::waitFor;
  };
  return Wait::waitFor([&] { return c.central.state() == state; }, 15000);
}

// bluetoothd may come up after the app, or the adapter be a dongle plugged in later; the state
// follows the adapter for the whole run.
TEST_F(QtBluetoothCentralTest, AnAdapterThatComesLaterIsTakenUpAndOneThatGoesIsMissed) {
  BluezStandIn standIn;
  ASSERT_TRUE(standIn.start({.adapter = false})) << standIn.error().toStdString();
  RecordingCentral c;
  ASSERT_TRUE(reaches(c, CentralManager::Unsupported));
  standIn.addAdapter();
  ASSERT_TRUE(reaches(c, CentralManager::PoweredOn));
  standIn.setPowered(false);
  ASSERT_TRUE(reaches(c, CentralManager::PoweredOff));
  standIn.removeAdapter();
  ASSERT_TRUE(reaches(c, CentralManager::Unsupported));
  standIn.addAdapter();
  ASSERT_TRUE(reaches(c, CentralManager::PoweredOff));
  EXPECT_EQ(c.states, QList<int>({2, 5, 4, 2, 4}));
}

TEST_F(QtBluetoothCentralTest, BluezRefusingThisProgramIsReportedAsNotAuthorised) {
  BluezStandIn standIn;
  ASSERT_TRUE(standIn.start()) << standIn.error().toStdString();
  standIn.setRefusing(true);
  RecordingCentral c;
  ASSERT_TRUE(reaches(c, CentralManager::Unauthorized));
  standIn.setRefusing(false);
  standIn.removeAdapter();
  standIn.addAdapter();
  ASSERT_TRUE(reaches(c, CentralManager::PoweredOn));

  // A scan BlueZ refuses.
  standIn.setRefusing(true);
  c.central.scanForPeripherals({QBluetoothUuid(quint16(0xFFE0))});
  ASSERT_TRUE(reaches(c, CentralManager::Unauthorized));
  EXPECT_FALSE(c.central.isScanning());
}

TEST_F(QtBluetoothCentralTest, ABluetoothdThatStartsAfterTheAppIsTakenUp) {
  BluezStandIn standIn;
  ASSERT_TRUE(standIn.start({.bluetoothd = false})) << standIn.error().toStdString();
  RecordingCentral c;
  ASSERT_TRUE(reaches(c, CentralManager::Unsupported));
  ASSERT_TRUE(standIn.startBluetoothd()) << standIn.error().toStdString();
  ASSERT_TRUE(reaches(c, CentralManager::PoweredOn));
  EXPECT_EQ(c.states, QList<int>({2, 5}));
}
