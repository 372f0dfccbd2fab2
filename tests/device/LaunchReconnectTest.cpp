/*
 * Runs the app's launch sequence on the simulated backend with a signed-in user. With the stored
 * current device in range, it checks that the launch reconnect scans for that device, connects and
 * unlocks it. With the device out of range, it expects the connect time-out. It also checks the
 * connection flags left in the device registry: every user's table is cleared at launch, and only
 * the device actually reached is flagged again.
 */
#include "LinkTestFixture.h"

#include "app/AppConfig.h"
#include "app/AppDelegate.h"
#include "device/DeviceCommand.h"
#include "device/FMDBManager.h"

using namespace platform;

class LaunchReconnectTest : public LinkTestFixture {
protected:
  // The launch sequence creates the link itself, so the fixture must not create it first in SetUp.
  LaunchReconnectTest() { makeLinkFirst = false; }
};

// Signed in with a stored current device that is in range: the launch reconnect scans for it,
// connects and unlocks it.
TEST_F(LaunchReconnectTest, ASignedInLaunchConnectsToTheStoredDevice) {
  auto* device = world().addOrbix(SimulatedWorld::kDefaultOrbixId);
  AppConfig::shareInstance().setLoginType(1);
  AppConfig::shareInstance().setSession("session-1");
  // The stored serial is the device id followed by a four-character suffix, yet the scan below is
  // for the id alone.
  AppConfig::shareInstance().setCurrentDeviceSerialNum(QString(SimulatedWorld::kDefaultOrbixId) + "0112");
  AppDelegate delegate;
  delegate.didFinishLaunchingWithOptions();
  // Only once the launch hold has run out is the delegate expected to be launched and the link to
  // be scanning.
  advance(AppDelegate::kLaunchHoldMs);
  ASSERT_TRUE(delegate.isLaunched());
  // Fetched only now, so it is the central that the launch created.
  link = &CBCentralSignleton::shareCentralManagerSignleton();
  EXPECT_EQ(link->scanningFor(), SimulatedWorld::kDefaultOrbixId);
  advance(1000);
  ASSERT_EQ(count("didConnectedPeripheral"), 1);
  EXPECT_EQ(count("connectTimeOut"), 0);
  EXPECT_TRUE(device->isConnected());
  advance(2000);
  EXPECT_TRUE(device->isUnlocked());
  // The first frame the device receives is the unlock: a three-byte header followed by the access
  // code.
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
  // An out-of-range device is never found, so running past the connect time-out must post exactly
  // one time-out and no connection.
  advance(CBCentralSignleton::kConnectTimeoutMs);
  EXPECT_EQ(count("connectTimeOut"), 1);
  EXPECT_EQ(count("didConnectedPeripheral"), 0);
}

// The app ended while a light was connected (a signal, a crash): its flags are still "1" in the
// registry. The new process holds no connection, so every user's flags start "0", and the
// launch reconnect then flags only the device it reached.
TEST_F(LaunchReconnectTest, FlagsLeftByAnEarlierRunAreClearedInEveryUsersTable) {
  const QString orbix = QString(SimulatedWorld::kDefaultOrbixId) + "0112";
  const QString tesma = QString(SimulatedWorld::kDefaultTesmaId) + "0212";
  FMDBManager& registry = FMDBManager::shareInstance();
  // Logs in as the given user id and fills that user's own device table with rows already flagged
  // connected, as a previous run would have left them.
  auto store = [&registry](const QString& uid, const QStringList& serials) {
    AppConfig::shareInstance().setMobile("13800138000", "abc123", uid, "session-" + uid);
    ASSERT_TRUE(registry.createDeviceTable());
    for (const QString& s : serials) ASSERT_TRUE(registry.InsertDeviceInfo({{"name", s}, {"serial", s}, {"isConnect", "1"}}));
  };
  store("7", {orbix});
  store("42", {orbix, tesma});
  AppConfig::shareInstance().setLoginType(1);
  AppConfig::shareInstance().setCurrentDeviceSerialNum(orbix);
  SimulatedDevice* device = world().addOrbix(SimulatedWorld::kDefaultOrbixId);
  device->setInRange(false);

  AppDelegate delegate;
  delegate.didFinishLaunchingWithOptions();
  advance(AppDelegate::kLaunchHoldMs);
  ASSERT_TRUE(delegate.isLaunched());
  // User 42 was logged in last, so the registry reads that user's table, and both of its rows are
  // cleared.
  EXPECT_EQ(registry.returnOneColumnByType("isConnect"), QStringList({"0", "0"}));

  device->setInRange(true);
  advance(1000);
  ASSERT_TRUE(device->isConnected());
  // Once the orbix comes into range and connects, only its row in user 42's table is flagged.
  EXPECT_EQ(registry.returnOneColumnByType("isConnect"), QStringList({"1", "0"}));
  // Switching to user 7 shows that this table was cleared as well, even though user 7 was not the
  // one logged in at launch.
  AppConfig::shareInstance().setMobile("13800138000", "abc123", "7", "session-7");
  EXPECT_EQ(registry.returnOneColumnByType("isConnect"), QStringList({"0"}));
}
