/*
 * Tests the link singleton CBCentralSignleton against a simulated BLE world. It covers which
 * advertised names match a device id, how a scan ends in a connection or a time-out, which frames
 * go out after connecting and which notices are posted. Tests either scan with scanBLEDevice or
 * use the fixture's connectTo, advance simulated time, and then inspect the device's sent and
 * received frames and the notices recorded in posts. Timing matters throughout: the connect timer
 * runs from the first scan, the disconnect notice follows a drop by kDisconnectNoticeMs, and the
 * status request after a turn-on acknowledgement waits kLightStatusWaitMs.
 */
#include "LinkTestFixture.h"

#include "device/DeviceCommand.h"
#include "platform/ble/GattCharacteristic.h"
#include "platform/ble/GattService.h"
#include "platform/ble/Peripheral.h"
#include "platform/foundation/UserDefaults.h"

using namespace platform;

using LinkTest = LinkTestFixture;

// The Orbix form is the prefix Orbix- followed by exactly the id's first 12 characters, and the
// Qk508r form is Qk508r- followed by exactly its first 8. Both prefixes are case-sensitive and no
// trailing text is allowed, so an id shorter than 8 characters matches neither form, and one of 8
// to 11 characters can match only the Qk508r form.
TEST(LinkNameMatch, Table) {
  struct Row {
    const char* name;
    const char* id;
    bool matches;
  } rows[] = {
      {"Qk508r-01234567", "0123456789AB", true},
      {"Orbix-0123456789AB", "0123456789AB", true},
      {"Orbix-01234567", "0123456789AB", false},
      {"orbix-0123456789AB", "0123456789AB", false},
      {"Orbix-0123456789ABC", "0123456789AB", false},
      {"Orbix-0123456789AB", "0123456789ABCDEF", true},  // only the first 12 characters count
      {"Qk508r-01234567", "01234567ZZZZ", true},
      {"qk508r-01234567", "01234567ZZZZ", false},
      {"Qk508r-01234567 ", "0123456789AB", false},
      {"HMSoft", "0123456789AB", false},
      {"", "0123456789AB", false},
      // Ids too short for a form never match that form.
      {"Orbix-0123456789A", "0123456789A", false},  // 11 characters: only the 8-character form applies
      {"Qk508r-01234567", "0123456789A", true},
      {"Qk508r-01234567", "01234567", true},
      {"Orbix-01234567", "01234567", false},
      {"Qk508r-0123456", "0123456", false},
      {"Orbix-0123456", "0123456", false},
      {"Orbix-X", "X", false},
      {"Orbix-", "", false},
      {"Qk508r-", "", false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.name) + " / " + r.id);
    EXPECT_EQ(CBCentralSignleton::advertisedNameMatches(r.name, r.id), r.matches);
  }
  // A null name never matches.
  EXPECT_FALSE(CBCentralSignleton::advertisedNameMatches(QString(), "0123456789AB"));
}

// Four decoys are heard before the real device: a lower-case name, no name, an Orbix name built
// from an 8-character id, and the right name without the 0xFFE0 service, which shows the service
// must be advertised as well.
TEST_F(LinkTest, ScanConnectsToTheDeviceWhoseNameBelongsToTheIdAndIgnoresTheRest) {
  const QList<QBluetoothUuid> services{QBluetoothUuid(quint16(0xFFE0))};
  auto* lower = world().addDevice("lower", "orbix-0123456789AB");
  lower->setAdvertisedServices(services);
  auto* nameless = world().addDevice("nameless", QString());
  nameless->setAdvertisedServices(services);
  world().addOrbix("01234567");  // "Orbix-01234567"
  auto* other = world().addDevice("other", "Orbix-0123456789AB");  // right name, no service advertised
  other->setAdvertisedServices({});
  auto* device = world().addOrbix("0123456789AB");
  device->setAdvertisingDelayMs(400);  // heard last

  link->scanBLEDevice("0123456789AB");
  EXPECT_TRUE(link->isScaning());
  EXPECT_EQ(link->serialNum(), "0123456789AB");
  // Nothing connects before the real device is heard at 400 ms; it becomes active one device
  // latency later.
  advance(399);
  EXPECT_EQ(link->activePeripheral(), nullptr);
  advance(1 + device->latencyMs());
  ASSERT_NE(link->activePeripheral(), nullptr);
  EXPECT_EQ(link->activePeripheral()->identifier(), "0123456789AB");
  EXPECT_FALSE(link->isScaning());
  EXPECT_EQ(count("didConnectedPeripheral"), 1);
  EXPECT_EQ(posted("didConnectedPeripheral")[0].object, QVariant());
  // The match stopped the connect timer, so no time-out follows and the connection is announced
  // only once.
  advance(10000);
  EXPECT_EQ(count("connectTimeOut"), 0);
  EXPECT_EQ(count("didConnectedPeripheral"), 1);
}

TEST_F(LinkTest, ShortIdsFindNothingAndTimeOut) {
  world().addOrbix("0123");  // advertises "Orbix-0123"
  world().addTesma("0123");  // advertises "Qk508r-0123"
  // The 11-character id is too short for the Orbix form, and no Qk508r name here carries its first
  // 8 characters; each scan ends in exactly one time-out.
  for (const char* id : {"0123", "", "01234567890"}) {
    SCOPED_TRACE(id);
    posts.clear();
    link->scanBLEDevice(id);
    advance(CBCentralSignleton::kConnectTimeoutMs);
    EXPECT_EQ(count("connectTimeOut"), 1);
    EXPECT_EQ(count("didConnectedPeripheral"), 0);
    EXPECT_EQ(link->activePeripheral(), nullptr);
  }
}

// The second scan at 3000 ms swaps the id but does not restart the timer, which still fires at
// 5000 ms; firing stops the scan, resets connectTimer to 0, and the timer never fires again.
TEST_F(LinkTest, ASecondScanOnlyReplacesTheIdAndTheFirstTimerStillRuns) {
  link->scanBLEDevice("AAAAAAAAAAAA");
  advance(3000);
  link->scanBLEDevice("BBBBBBBBBBBB");
  EXPECT_EQ(link->serialNum(), "BBBBBBBBBBBB");
  EXPECT_EQ(link->scanningFor(), "BBBBBBBBBBBB");
  advance(1999);
  EXPECT_EQ(count("connectTimeOut"), 0);
  EXPECT_TRUE(link->isScaning());
  advance(1);
  ASSERT_EQ(count("connectTimeOut"), 1);
  EXPECT_EQ(posted("connectTimeOut")[0].atMs, 5000);
  EXPECT_EQ(posted("connectTimeOut")[0].object, QVariant());
  EXPECT_FALSE(link->isScaning());
  EXPECT_EQ(link->connectTimer(), 0u);
  advance(10000);
  EXPECT_EQ(count("connectTimeOut"), 1);
}

// A matching name stops the timer at once, so a connection that never completes leaves the
// peripheral Connecting with no notice at all.
TEST_F(LinkTest, AMatchStopsTheTimerEvenWhenTheConnectionNeverCompletes) {
  auto* device = world().addOrbix("0123456789AB");
  device->setConnectBehaviour(SimulatedDevice::ConnectBehaviour::Hang);
  link->scanBLEDevice("0123456789AB");
  advance(20000);
  EXPECT_EQ(count("connectTimeOut"), 0);
  EXPECT_EQ(count("didConnectedPeripheral"), 0);
  EXPECT_FALSE(link->isScaning());
  ASSERT_NE(link->activePeripheral(), nullptr);
  EXPECT_EQ(link->activePeripheral()->state(), Peripheral::State::Connecting);
}

// A failed connection posts nothing and leaves the peripheral Disconnected; only a new scan tries
// again.
TEST_F(LinkTest, AFailedConnectionIsOnlyLogged) {
  auto* device = world().addOrbix("0123456789AB");
  device->setConnectBehaviour(SimulatedDevice::ConnectBehaviour::Fail);
  link->scanBLEDevice("0123456789AB");
  advance(20000);
  EXPECT_EQ(count("connectTimeOut"), 0);
  EXPECT_EQ(count("didConnectedPeripheral"), 0);
  EXPECT_EQ(count("didDisconnectedPeripheral"), 0);
  EXPECT_EQ(link->activePeripheral()->state(), Peripheral::State::Disconnected);
  // The next scan is free to try again.
  device->setConnectBehaviour(SimulatedDevice::ConnectBehaviour::Accept);
  link->scanBLEDevice("0123456789AB");
  advance(500);
  EXPECT_EQ(count("didConnectedPeripheral"), 1);
}

// A scan made while powered off still counts as scanning and keeps its timer, but powering on does
// not start a real scan, so the device is never connected.
TEST_F(LinkTest, AScanBeforePowerOnTimesOutAndIsNotRepeatedLater) {
  auto* device = world().addOrbix("0123456789AB");
  world().setPoweredOn(false);
  settle();
  link->scanBLEDevice("0123456789AB");
  EXPECT_TRUE(link->isScaning());
  advance(4999);
  EXPECT_EQ(count("connectTimeOut"), 0);
  world().setPoweredOn(true);
  advance(1);
  EXPECT_EQ(count("connectTimeOut"), 1);
  EXPECT_FALSE(link->isScaning());
  advance(20000);
  EXPECT_EQ(count("didConnectedPeripheral"), 0);
  EXPECT_FALSE(device->isConnected());
}

// The simulated central starts in state 5; each change is copied both to the currentBLEstate
// default and to connectStatus.
TEST_F(LinkTest, EveryStateChangeIsStoredAsCurrentBLEstate) {
  auto& defaults = UserDefaults::standard();
  EXPECT_EQ(defaults.integerForKey("currentBLEstate"), 5);
  EXPECT_EQ(link->connectStatus(), 5);
  for (int state : {4, 5, 3, 2, 1, 0, 5}) {
    world().setCentralState(state);
    settle();
    EXPECT_EQ(defaults.integerForKey("currentBLEstate"), state);
    EXPECT_EQ(link->connectStatus(), state);
  }
}

// A drop is announced exactly kDisconnectNoticeMs later with a null object; the link does not
// reconnect and keeps the dropped peripheral as the active one.
TEST_F(LinkTest, ADropIsReportedOneSecondLaterAndNotReconnected) {
  auto* device = world().addOrbix("0123456789AB");
  connectTo(device);
  Peripheral* active = link->activePeripheral();
  posts.clear();
  device->drop();
  const qint64 dropped = now();
  advance(999);
  EXPECT_EQ(count("didDisconnectedPeripheral"), 0);
  advance(1);
  ASSERT_EQ(count("didDisconnectedPeripheral"), 1);
  EXPECT_EQ(posted("didDisconnectedPeripheral")[0].atMs, dropped + CBCentralSignleton::kDisconnectNoticeMs);
  EXPECT_EQ(posted("didDisconnectedPeripheral")[0].object, QVariant());
  advance(30000);
  EXPECT_EQ(count("didConnectedPeripheral"), 0);
  EXPECT_FALSE(device->isConnected());
  EXPECT_EQ(link->activePeripheral(), active);
  EXPECT_EQ(active->state(), Peripheral::State::Disconnected);
}

TEST_F(LinkTest, DisconnectEndsTheLinkAndTheNoticeFollows) {
  auto* device = world().addOrbix("0123456789AB");
  link->disconnect();  // nothing to disconnect yet: no effect
  connectTo(device);
  posts.clear();
  link->disconnect();
  // The device sees the disconnect after its latency, and the notice follows one notice delay
  // after that.
  advance(device->latencyMs() + CBCentralSignleton::kDisconnectNoticeMs);
  EXPECT_FALSE(device->isConnected());
  EXPECT_EQ(count("didDisconnectedPeripheral"), 1);
}

// After connecting, the link writes the turn-on frame carrying the access code and then a status
// request; the device acknowledges the turn-on, and the link posts that as CodeSendStatus with 1.
TEST_F(LinkTest, UnlockAndStatusEndToEnd) {
  auto* device = world().addOrbix("0123456789AB");
  device->setStatus({.batteryLevel = 64, .productType = 3, .typeVersion = 12, .ledMode = 2, .ledIntensity = 37});
  link->scanBLEDevice("0123456789AB");
  advance(3000);

  const QList<QByteArray> received = device->receivedFrames();
  ASSERT_GE(received.size(), 2);
  EXPECT_EQ(received[0], hex("F1 06 3F") + DeviceCommand::accessCode());
  EXPECT_EQ(received[1], hex("F1 01 2F"));
  EXPECT_TRUE(device->isUnlocked());
  ASSERT_GE(device->sentFrames().size(), 1);
  EXPECT_EQ(device->sentFrames()[0], hex("F2 02 3F 01"));

  ASSERT_EQ(count("CodeSendStatus"), 1);
  EXPECT_EQ(posted("CodeSendStatus")[0].object, QVariant(QString("1")));
  // Status fields are posted as strings keyed by name, so the device's numbers arrive as text.
  const QVariantMap expected{{"batlevel", "64"}, {"product_type", "3"}, {"type_version", "12"},
                             {"led_mode", "2"}, {"led_intensity", "37"}};
  // One status request from the discovery, one from the turn-on acknowledgement.
  ASSERT_EQ(count("TurnOnInfo"), 2);
  for (const Post& p : posted("TurnOnInfo")) EXPECT_EQ(p.object, QVariant(expected));
  EXPECT_LT(posted("didConnectedPeripheral")[0].atMs, posted("CodeSendStatus")[0].atMs);

  // A scene change reaches the device at once and is acknowledged.
  device->clearFrames();
  // A light change is written at once, with no wait, and the device's acknowledgement comes back
  // as ChangeLedStatus and updates its status.
  link->sendChangeLightCommand(3, 37);
  ASSERT_EQ(device->receivedFrames().size(), 1);
  EXPECT_EQ(device->receivedFrames()[0], hex("F1 0F 1F 25 25 25 1D 25 1D 25 1D 25 1D 25 25 03 25"));
  advance(100);
  ASSERT_EQ(count("ChangeLedStatus"), 1);
  EXPECT_EQ(posted("ChangeLedStatus")[0].object,
            QVariant(QVariantMap{{"change_led_status", "1"}, {"led_mode", "3"}, {"led_intensity", "37"}}));
  EXPECT_EQ(device->status().ledMode, 3);
  EXPECT_EQ(device->status().ledIntensity, 37);
}

// After a turn-on acknowledgement the status request is held for kLightStatusWaitMs; a light
// command asked for meanwhile is queued and written in the same millisecond, right behind it.
TEST_F(LinkTest, TheLightStatusRequestWaitsOneSecondAndLaterCommandsWaitBehindIt) {
  auto* device = world().addOrbix("0123456789AB");
  connectTo(device);
  device->clearFrames();
  posts.clear();

  device->notify(hex("F2 02 3F 01"));
  advance(device->latencyMs());
  const qint64 acked = now();
  ASSERT_EQ(count("CodeSendStatus"), 1);
  EXPECT_TRUE(device->receivedFrames().isEmpty());
  link->sendChangeLightCommand(1, 100);  // asked for during the wait
  EXPECT_TRUE(device->receivedFrames().isEmpty());
  advance(999);
  EXPECT_TRUE(device->receivedFrames().isEmpty());
  advance(1);
  const auto log = device->receivedLog();
  ASSERT_EQ(log.size(), 2);
  EXPECT_EQ(log[0].bytes, hex("F1 01 2F"));
  EXPECT_EQ(log[0].atMs, acked + CBCentralSignleton::kLightStatusWaitMs);
  EXPECT_EQ(log[1].bytes, hex("F1 0F 1F 64 64 64 64 28 14 28 14 64 64 64 64 01 64"));
  EXPECT_EQ(log[1].atMs, log[0].atMs);

  // A refused turn-on asks for nothing.
  advance(100);  // the light change's acknowledgement
  device->clearFrames();
  posts.clear();
  // A refused turn-on posts nothing and schedules no request.
  device->notify(hex("F2 02 3F 00"));
  advance(3000);
  EXPECT_TRUE(posts.isEmpty());
  EXPECT_TRUE(device->receivedFrames().isEmpty());
}

// The device holds a different access code, so the turn-on is refused; the link still asks for
// status once, but the locked device never answers.
TEST_F(LinkTest, AWrongAccessCodeLeavesTheDeviceLockedAndSilent) {
  auto* device = world().addOrbix("0123456789AB");
  device->setAccessCode(hex("00 00 00 00 00"));
  connectTo(device);
  EXPECT_FALSE(device->isUnlocked());
  EXPECT_EQ(device->sentFrames(), QList<QByteArray>({hex("F2 02 3F 00")}));
  EXPECT_EQ(count("didConnectedPeripheral"), 1);
  EXPECT_EQ(count("CodeSendStatus"), 0);
  EXPECT_EQ(count("TurnOnInfo"), 0);
  EXPECT_EQ(framesStartingWith(device, hex("F1 01 2F")).size(), 1);  // asked, never answered
}

TEST_F(LinkTest, AServiceWithTwoCharacteristicsUnlocksTwiceInTheBlockingOrder) {
  auto* device = world().addOrbix("0123456789AB");
  device->addCharacteristic(0xFFE5, 0xFFEA);
  link->scanBLEDevice("0123456789AB");
  advance(6000);
  const QByteArray turnOn = hex("F1 06 3F") + DeviceCommand::accessCode();
  const QByteArray status = hex("F1 01 2F");
  QList<QByteArray> order;
  QList<qint64> times;
  for (const auto& f : device->receivedLog()) {
    order << f.bytes;
    times << f.atMs;
  }
  // turn-on, wait, request, turn-on, wait, request; then one request per acknowledgement.
  ASSERT_EQ(order, QList<QByteArray>({turnOn, status, turnOn, status, status, status}));
  EXPECT_EQ(times[1] - times[0], 1000);
  // The second turn-on goes out in the same millisecond as the first status request, so the second
  // characteristic's sequence runs behind the first.
  EXPECT_EQ(times[2], times[1]);
  EXPECT_EQ(times[3] - times[2], 1000);
  EXPECT_EQ(times[4] - times[3], 1000);
  EXPECT_EQ(times[5] - times[4], 1000);
  EXPECT_EQ(count("CodeSendStatus"), 2);
  EXPECT_EQ(count("TurnOnInfo"), 4);
}

// Two discovery errors are retried until the device fully unlocks. When errors never end,
// discovery is tried once plus kServiceDiscoveryRetries times, the peripheral stays connected with
// nothing written, and no retry remains scheduled.
TEST_F(LinkTest, ServiceDiscoveryErrorsAreRetriedButNotForever) {
  auto* flaky = world().addOrbix("0123456789AB");
  flaky->setServiceDiscoveryErrors(2);
  connectTo(flaky);
  EXPECT_TRUE(flaky->isUnlocked());
  EXPECT_EQ(count("TurnOnInfo"), 2);

  auto* broken = world().addOrbix("BA9876543210");
  broken->setServiceDiscoveryErrors(1000000);
  link->scanBLEDevice("BA9876543210");
  platform::Scheduler::instance().runUntilIdle(60000);
  EXPECT_TRUE(broken->isConnected());
  EXPECT_TRUE(broken->receivedFrames().isEmpty());
  EXPECT_EQ(broken->serviceDiscoveryErrors(), 1000000 - 1 - CBCentralSignleton::kServiceDiscoveryRetries);
  EXPECT_EQ(platform::Scheduler::instance().pendingCount(), 0);
}

// An error discovering 0xFFE5's characteristics leaves nothing written; an error on 0xFFE0 leaves
// commands working but replies undelivered.
TEST_F(LinkTest, CharacteristicDiscoveryErrorsLeaveThatServiceAlone) {
  auto* noCommands = world().addOrbix("0123456789AB");
  noCommands->setCharacteristicDiscoveryError(0xFFE5, true);
  connectTo(noCommands);
  EXPECT_TRUE(noCommands->receivedFrames().isEmpty());
  EXPECT_EQ(count("didConnectedPeripheral"), 1);

  link->disconnect();
  advance(2000);
  posts.clear();
  auto* noReplies = world().addOrbix("BA9876543210");
  noReplies->setCharacteristicDiscoveryError(0xFFE0, true);
  connectTo(noReplies);
  // Commands go out, but with the reply notifications off nothing comes back.
  EXPECT_TRUE(noReplies->isUnlocked());
  EXPECT_EQ(framesStartingWith(noReplies, hex("F1 01 2F")).size(), 1);
  ASSERT_FALSE(noReplies->sentLog().isEmpty());
  EXPECT_FALSE(noReplies->sentLog()[0].delivered);
  EXPECT_EQ(count("CodeSendStatus"), 0);
  EXPECT_EQ(count("TurnOnInfo"), 0);
}

// Of five replies only one posts a status, and its values match the over-long reply with its extra
// bytes ignored; the reply with an error, the short one, the garbage and the empty one post
// nothing.
TEST_F(LinkTest, RepliesThroughTheBackendFollowTheParser) {
  auto* device = world().addOrbix("0123456789AB");
  connectTo(device);
  posts.clear();

  device->notify(hex("F2 06 00 55 03 05 01 64"), "Unknown ATT error.");  // with an error
  device->notify(hex("F2 06"));                                           // short: unusable
  device->notify(hex("F2 06 00 10 02 0C 04 32") + QByteArray(200, '\xEE'));  // long
  device->notify(QByteArray(64, '\xF2'));                                 // garbage
  device->notify(QByteArray());                                           // empty
  advance(100);
  ASSERT_EQ(count("TurnOnInfo"), 1);
  EXPECT_EQ(posted("TurnOnInfo")[0].object,
            QVariant(QVariantMap{{"batlevel", "16"}, {"product_type", "2"}, {"type_version", "12"}, {"led_mode", "4"}, {"led_intensity", "50"}}));
  EXPECT_EQ(posts.size(), 1);

  // The command characteristic only speaks once its notifications are on.
  posts.clear();
  // Notifications on 0xFFE9 are ignored until registerSendNotification turns them on; after that,
  // each is posted under its own notice name.
  device->notify(hex("5B 50"), QString(), 0xFFE9);
  advance(100);
  EXPECT_TRUE(posts.isEmpty());
  link->registerSendNotification();
  device->notify(hex("5B 50"), QString(), 0xFFE9);
  device->notify(hex("5F 01"), QString(), 0xFFE9);
  advance(100);
  ASSERT_EQ(posts.size(), 2);
  EXPECT_EQ(posts[0].name, "BatLevel");
  EXPECT_EQ(posts[0].object, QVariant(QString("80")));
  EXPECT_EQ(posts[1].name, "WifiStatus");
  EXPECT_EQ(posts[1].object, QVariant(QString("1")));
}

// Connecting a second device leaves the first connected, but only the active peripheral's
// notifications are parsed, so the posted battery level is the second device's.
TEST_F(LinkTest, OnlyTheActiveDeviceSpeaksForTheDevice) {
  auto* first = world().addOrbix("0123456789AB");
  auto* second = world().addTesma("FEDCBA987654");
  connectTo(first);
  connectTo(second);  // the first stays connected, as the link has always done
  EXPECT_TRUE(first->isConnected());
  posts.clear();
  first->notify(hex("F2 06 00 11 03 0C 01 64"));
  advance(100);
  EXPECT_EQ(count("TurnOnInfo"), 0);
  second->notify(hex("F2 06 00 22 02 0C 01 64"));
  advance(100);
  ASSERT_EQ(count("TurnOnInfo"), 1);
  EXPECT_EQ(posted("TurnOnInfo")[0].object.toMap().value("batlevel"), "34");
}

// Every command, registration and read made without a peripheral returns without posting anything,
// even after time passes.
TEST_F(LinkTest, CommandsWithoutADeviceAreDroppedQuietly) {
  link->sendChangeLightCommand(1, 100);
  link->sendCommandDataWithString("AB");
  link->sendTurnOnCommand();
  link->sendReadLightStatusCommand();
  link->sendWifiConnectInfo("net", "secret");
  link->registerReciNotification();
  link->readValue(0xFFE0, 0xFFE4, link->activePeripheral());
  advance(5000);
  EXPECT_TRUE(posts.isEmpty());

  // Connected, but to a peripheral without the command service.
  auto* bare = world().addOrbix("0123456789AB");
  // This GATT table has only the 0xFFE0 service, so the light command has no characteristic to
  // write to.
  bare->setGatt({{QBluetoothUuid(quint16(0xFFE0)), {QBluetoothUuid(quint16(0xFFE4))}}});
  connectTo(bare);
  link->sendChangeLightCommand(1, 100);
  advance(2000);
  EXPECT_TRUE(bare->receivedFrames().isEmpty());
}

// A light code goes out as the bytes of its characters, and a null or empty code writes nothing;
// Wi-Fi details go out as name, comma, password, and every frame here is written to 0xFFE9.
TEST_F(LinkTest, LightCodesGoOutAsTheirTextAndAnEmptyOneAsNothing) {
  auto* device = world().addOrbix("0123456789AB");
  connectTo(device);
  device->clearFrames();
  link->sendCommandDataWithString("AB");
  link->sendCommandDataWithString(QString());
  link->sendCommandDataWithString("");
  link->sendData();
  link->sendReadBatteryCommand();
  link->sendWifiConnectInfo("home", "pw");
  EXPECT_EQ(device->receivedFrames(),
            QList<QByteArray>({hex("41 42"), hex("5A 00 01 03 02"), hex("5B"), hex("5F"), QByteArray("home,pw")}));
  for (const auto& f : device->receivedLog()) EXPECT_EQ(f.characteristic, QBluetoothUuid(quint16(0xFFE9)));
}
