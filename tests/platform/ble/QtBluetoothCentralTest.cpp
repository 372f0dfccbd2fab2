#include "platform/ble/CentralManager.h"
#include "platform/ble/QtCentralManager.h"
#include "platform/ble/SimulatedCentralManager.h"
#include "support/AppTestFixture.h"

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
  settle();
  EXPECT_LT(clock.elapsed(), 3000);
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
