#include "LinkTestFixture.h"

#include "app/AppConfig.h"
#include "app/AppDelegate.h"
#include "device/DeviceCommand.h"

using namespace platform;

class LaunchReconnectTest : public LinkTestFixture {
protected:
  LaunchReconnectTest() { makeLinkFirst = false; }
};

// Signed in with a stored current device that is in range: the launch reconnect scans for it,
// connects and unlocks it.
TEST_F(LaunchReconnectTest, ASignedInLaunchConnectsToTheStoredDevice) {
  auto* device = world().addOrbix(SimulatedWorld::kDefaultOrbixId);
  AppConfig::shareInstance().setLoginType(1);
  AppConfig::shareInstance().setSession("session-1");
  AppConfig::shareInstance().setCurrentDeviceSerialNum(QString(SimulatedWorld::kDefaultOrbixId) + "0112");
  AppDelegate delegate;
  delegate.didFinishLaunchingWithOptions();
  advance(AppDelegate::kLaunchHoldMs);
  ASSERT_TRUE(delegate.isLaunched());
  link = &CBCentralSignleton::shareCentralManagerSignleton();
  EXPECT_EQ(link->scanningFor(), SimulatedWorld::kDefaultOrbixId);
  advance(1000);
  ASSERT_EQ(count("didConnectedPeripheral"), 1);
  EXPECT_EQ(count("connectTimeOut"), 0);
  EXPECT_TRUE(device->isConnected());
  advance(2000);
  EXPECT_TRUE(device->isUnlocked());
  EXPECT_EQ(device->receivedFrames().value(0), hex("F1 06 3F") + DeviceCommand::accessCode());
  EXPECT_EQ(count("TurnOnInfo"), 2);
}

TEST_F(LaunchReconnectTest, AStoredDeviceOutOfRangeEndsInATimeOut) {
  world().addOrbix(SimulatedWorld::kDefaultOrbixId)->setInRange(false);
  AppConfig::shareInstance().setLoginType(1);
  AppConfig::shareInstance().setSession("session-1");
  AppConfig::shareInstance().setCurrentDeviceSerialNum(QString(SimulatedWorld::kDefaultOrbixId) + "0112");
  AppDelegate delegate;
  delegate.didFinishLaunchingWithOptions();
  advance(AppDelegate::kLaunchHoldMs);
  advance(CBCentralSignleton::kConnectTimeoutMs);
  EXPECT_EQ(count("connectTimeOut"), 1);
  EXPECT_EQ(count("didConnectedPeripheral"), 0);
}
