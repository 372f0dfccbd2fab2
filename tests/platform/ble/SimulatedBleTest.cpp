/*
 * Exercises the simulated BLE stack: the process-wide SimulatedWorld holds simulated devices, a
 * SimulatedCentralManager scans for them and connects to them, and the Peripheral objects it hands
 * out discover services, write frames and deliver notifications. Each test first shapes the world,
 * by clearing it or through the environment, then creates a central. The central reports its state
 * only after an advance, so commands come after that first advance. Recorder turns the central's
 * signals into plain int and string lists, so a whole expected sequence is compared in one
 * assertion. Time passes only through the fixture's advance calls, and a device's latency sets how
 * long each answer takes.
 */
#include "platform/ble/CentralManager.h"
#include "platform/ble/GattCharacteristic.h"
#include "platform/ble/GattService.h"
#include "platform/ble/Peripheral.h"
#include "platform/ble/SimulatedCentralManager.h"
#include "platform/ble/SimulatedDevice.h"
#include "platform/ble/SimulatedPeripheral.h"
#include "platform/ble/SimulatedWorld.h"
#include "support/AppTestFixture.h"
#include "support/Hex.h"

#include <QFile>
#include <QTemporaryDir>

using namespace platform;

namespace {
// Short builder for the 16-bit service and characteristic UUIDs, so the scan and discovery lists
// stay readable.
QBluetoothUuid u(quint16 v) { return QBluetoothUuid(v); }

// Records what a central and its peripherals report.
struct Recorder {
  // Every connection has ctx as its receiver, so Qt drops the lambdas when the Recorder is
  // destroyed and no signal reaches a destroyed this; the central itself is not owned.
  explicit Recorder(CentralManager* c) : central(c) {
    QObject::connect(c, &CentralManager::didUpdateState, &ctx, [this](int s) { states << s; });
    QObject::connect(c, &CentralManager::didDiscoverPeripheral, &ctx,
                     [this](Peripheral* p, const QVariantMap& adv, int) {
                       // found keeps identifiers in discovery order, and names keeps the
                       // advertised local name. A missing name becomes an empty string, so both
                       // lists stay aligned by index.
                       found << p->identifier();
                       names << adv.value(CentralManager::kAdvLocalName).toString();
                     });
    // Each event is one string so a sequence compares at once: "connected 0123456789AB", "failed
    // ..." or "disconnected ...".
    QObject::connect(c, &CentralManager::didConnectPeripheral, &ctx, [this](Peripheral* p) { events << "connected " + p->identifier(); });
    QObject::connect(c, &CentralManager::didFailToConnectPeripheral, &ctx,
                     [this](Peripheral* p, const QString&) { events << "failed " + p->identifier(); });
    QObject::connect(c, &CentralManager::didDisconnectPeripheral, &ctx, [this](Peripheral* p, const QString& e) {
      // A non-empty error string adds " with error", which tells a requested disconnect apart from
      // a lost link.
      events << "disconnected " + p->identifier() + (e.isEmpty() ? "" : " with error");
    });
  }
  // Walks the central's QObject children, so it sees only peripherals parented to that central. It
  // returns nullptr when no child has the id.
  Peripheral* peripheral(const QString& id) const {
    for (auto* p : central->findChildren<Peripheral*>()) {
      if (p->identifier() == id) return p;
    }
    return nullptr;
  }
  CentralManager* central;
  QObject ctx;
  QList<int> states;
  QStringList found, names, events;
};
}  // namespace

class SimulatedBleTest : public AppTestFixture {
protected:
  // Shortcut to the shared world; a test that calls clear() on it changes what every central
  // created afterwards sees.
  static SimulatedWorld& world() { return SimulatedWorld::instance(); }
  // The central's peripheral for the device, connected.
  Peripheral* connectedPeripheral(SimulatedCentralManager& central, SimulatedDevice* device) {
    // Advancing exactly the device's latency is what lets the connect complete. An out-of-range or
    // failing device stays unconnected, so callers still check the state.
    Peripheral* p = central.peripheralFor(device);
    central.connectPeripheral(p);
    advance(device->latencyMs());
    return p;
  }
};

TEST_F(SimulatedBleTest, TheDefaultWorldHasOneOrbixAndOneTesmaInRange) {
  // No clear() here, so the default world is tested: two devices with 12-character ids, and a
  // product type that differs per kind.
  ASSERT_EQ(world().devices().size(), 2);
  SimulatedDevice* orbix = world().device(SimulatedWorld::kDefaultOrbixId);
  SimulatedDevice* tesma = world().device(SimulatedWorld::kDefaultTesmaId);
  ASSERT_TRUE(orbix && tesma);
  EXPECT_EQ(QString(SimulatedWorld::kDefaultOrbixId).size(), 12);
  EXPECT_EQ(QString(SimulatedWorld::kDefaultTesmaId).size(), 12);
  EXPECT_EQ(orbix->name(), "Orbix-A1B2C3D4E5F6");
  EXPECT_EQ(tesma->name(), "Qk508r-9F8E7D6C");
  EXPECT_EQ(orbix->status().productType, 3);
  EXPECT_EQ(tesma->status().productType, 2);

  SimulatedCentralManager central(nullptr);
  Recorder r(&central);
  // advance(0) lets the central's asynchronous state report arrive; a scan started before it would
  // be ignored, as the next test shows.
  advance(0);
  // The filter lists three services, and both default devices are heard within one simulated
  // second, in the order names shows.
  central.scanForPeripherals({u(0xFFE0), u(0xFFE5), u(0xFFF0)});
  advance(1000);
  EXPECT_EQ(r.names, QStringList({"Orbix-A1B2C3D4E5F6", "Qk508r-9F8E7D6C"}));
}

TEST_F(SimulatedBleTest, TheWorldComesFromTheConfiguration) {
  // Spaces after a comma are tolerated. Of the four entries only the two with a known kind and a
  // 12-character id are kept, and the others are dropped.
  qputenv("KELVOR_BLE_SIM_DEVICES", "orbix:111111111111, tesma:222222222222,lamp:3,orbix:");
  // State 4 from the environment is what a new central later reports as PoweredOff.
  qputenv("KELVOR_BLE_SIM_STATE", "4");
  QStringList ids;
  for (auto* d : world().devices()) ids << d->id();
  EXPECT_EQ(ids, QStringList({"111111111111", "222222222222"}));
  EXPECT_EQ(world().centralState(), 4);
  SimulatedCentralManager central(nullptr);
  advance(0);
  EXPECT_EQ(central.state(), CentralManager::PoweredOff);
}

TEST_F(SimulatedBleTest, StateArrivesAfterCreationAndCommandsNeedPowerOn) {
  world().clear();
  world().addOrbix("0123456789AB");
  SimulatedCentralManager central(nullptr);
  Recorder r(&central);
  // Right after construction the state is Unknown; the configured value is delivered only once
  // time advances.
  EXPECT_EQ(central.state(), CentralManager::Unknown);
  central.scanForPeripherals({});  // too early: ignored, as on the phone
  EXPECT_FALSE(central.isScanning());
  advance(0);
  // Exactly one report, and it only arrives after the advance.
  EXPECT_EQ(r.states, QList<int>({5}));
  // A power change in the world reaches the existing central as a further report, appended after
  // the first.
  world().setPoweredOn(false);
  advance(0);
  EXPECT_EQ(r.states, QList<int>({5, 4}));
  // With the power off the scan is refused outright, and nothing is heard even after a simulated
  // second.
  central.scanForPeripherals({});
  EXPECT_FALSE(central.isScanning());
  advance(1000);
  EXPECT_TRUE(r.found.isEmpty());
}

TEST_F(SimulatedBleTest, ScansHearEachAdvertiserOncePerScanAndFilterOnServices) {
  world().clear();
  world().addOrbix("0123456789AB");
  world().addDevice("hm", "HMSoft");
  // An advertiser without a name that offers the first filtered service, so it passes the filter.
  // "hm" matches none of the listed services and is only heard by the unfiltered scan further
  // down.
  world().addDevice("anon", QString())->setAdvertisedServices({u(0xFFE0)});
  SimulatedCentralManager central(nullptr);
  Recorder r(&central);
  advance(0);

  central.scanForPeripherals({u(0xFFE0), u(0xFFE5), u(0xFFF0)});
  // Even ten simulated seconds hear each advertiser once per scan, so found holds two entries and
  // no repeats.
  advance(10000);
  EXPECT_EQ(r.found, QStringList({"0123456789AB", "anon"}));
  EXPECT_EQ(r.peripheral("anon")->name(), QString());

  // A device that comes into range while scanning is heard too.
  auto* late = world().addTesma("FEDCBA987654");
  // Going out of range and back counts as coming into range, so the running scan reports the new
  // device.
  late->setInRange(false);
  late->setInRange(true);
  advance(1000);
  EXPECT_EQ(r.found.last(), "FEDCBA987654");
  // After stopScan a newly added device goes unheard, and found stays at three.
  central.stopScan();
  world().addOrbix("AAAAAAAAAAAA");
  advance(1000);
  EXPECT_EQ(r.found.size(), 3);

  r.found.clear();
  // A fresh scan with an empty filter hears every device again: the orbix, hm, anon, the late
  // device and the one added after stopping make five.
  central.scanForPeripherals({});
  advance(1000);
  EXPECT_EQ(r.found.size(), 5);
  EXPECT_TRUE(r.found.contains("hm"));
  // The same device is the same peripheral object every time.
  EXPECT_EQ(r.peripheral("0123456789AB"), central.peripheralFor(world().device("0123456789AB")));
}

TEST_F(SimulatedBleTest, ConnectionDiscoveryWritesAndNotifications) {
  world().clear();
  auto* device = world().addOrbix("0123456789AB");
  // A latency of 20 ms makes each step of the exchange take one advance(20).
  device->setLatencyMs(20);
  SimulatedCentralManager central(nullptr);
  Recorder r(&central);
  advance(0);
  Peripheral* p = central.peripheralFor(device);
  QStringList steps;
  QObject ctx;
  QObject::connect(p, &Peripheral::didDiscoverServices, &ctx, [&](const QString& e) { steps << "services " + e; });
  QObject::connect(p, &Peripheral::didDiscoverCharacteristics, &ctx,
                   [&](GattService* s, const QString&) { steps << "characteristics " + s->uuid().toString(); });
  QObject::connect(p, &Peripheral::didUpdateNotificationState, &ctx, [&](GattCharacteristic* c, const QString&) {
    steps << QString("notifying %1").arg(c->isNotifying());
  });
  QList<QByteArray> values;
  QObject::connect(p, &Peripheral::didUpdateValue, &ctx, [&](GattCharacteristic* c, const QString&) { values << c->value(); });

  central.connectPeripheral(p);
  // connectPeripheral returns with the peripheral in Connecting; Connected and the central's
  // signal follow only after the latency.
  EXPECT_EQ(p->state(), Peripheral::State::Connecting);
  advance(20);
  EXPECT_EQ(p->state(), Peripheral::State::Connected);
  EXPECT_EQ(r.events, QStringList({"connected 0123456789AB"}));

  p->discoverServices({u(0xFFE0), u(0xFFE5)});
  advance(20);
  ASSERT_EQ(p->services().size(), 2);
  EXPECT_EQ(p->services()[0]->uuid(), u(0xFFE0));
  EXPECT_EQ(p->services()[1]->uuid(), u(0xFFE5));
  for (GattService* s : p->services()) p->discoverCharacteristics(s);
  advance(20);
  // value(0), unlike [0], gives nullptr on an empty list, so the ASSERT below reports a missing
  // characteristic instead of crashing.
  GattCharacteristic* notify = p->services()[0]->characteristics().value(0);
  GattCharacteristic* command = p->services()[1]->characteristics().value(0);
  ASSERT_TRUE(notify && command);
  EXPECT_EQ(notify->uuid(), u(0xFFE4));
  EXPECT_EQ(command->uuid(), u(0xFFE9));

  // Notifications are switched on before the first write, so the device's reply arrives as a value
  // update.
  p->setNotifyValue(true, notify);
  // The frame is a fixed prefix followed by the device's factory access code.
  const QByteArray turnOn = hex("F1 06 3F") + SimulatedDevice::factoryAccessCode();
  p->writeValue(turnOn, command, Peripheral::WriteType::WithoutResponse);
  // The device records the write at once, but the reply value only arrives after the latency.
  EXPECT_EQ(device->receivedFrames(), QList<QByteArray>({turnOn}));  // at once
  EXPECT_TRUE(values.isEmpty());
  advance(20);
  EXPECT_EQ(values, QList<QByteArray>({hex("F2 02 3F 01")}));
  EXPECT_TRUE(notify->isNotifying());

  p->writeValue(hex("F1 01 2F"), command, Peripheral::WriteType::WithoutResponse);
  advance(20);
  EXPECT_EQ(values.last(), hex("F2 06 2F 55 03 0C 01 64"));

  // A requested disconnect reports no error, empties the service list and leaves the device locked
  // again.
  central.cancelPeripheralConnection(p);
  advance(20);
  EXPECT_EQ(r.events.last(), "disconnected 0123456789AB");
  EXPECT_TRUE(p->services().isEmpty());
  EXPECT_FALSE(device->isUnlocked());
  // A write through a characteristic of the closed connection never reaches the device: the count
  // stays at the two frames written while connected.
  p->writeValue(hex("F1 01 2F"), command, Peripheral::WriteType::WithoutResponse);  // stale: ignored
  EXPECT_EQ(device->receivedFrames().size(), 2);

  central.connectPeripheral(p);
  advance(20);
  // drop() ends the link from the device's side, which the central reports as a disconnect with an
  // error.
  device->drop();
  advance(0);
  EXPECT_EQ(r.events.last(), "disconnected 0123456789AB with error");

  central.connectPeripheral(p);
  advance(20);
  // Power loss in the world also ends the connection with an error and leaves the peripheral
  // Disconnected.
  world().setPoweredOn(false);
  advance(0);
  EXPECT_EQ(r.events.last(), "disconnected 0123456789AB with error");
  EXPECT_EQ(p->state(), Peripheral::State::Disconnected);
}

TEST_F(SimulatedBleTest, DiscoveredServicesAddUpWithinAConnection) {
  world().clear();
  SimulatedCentralManager central(nullptr);
  advance(0);
  Peripheral* p = connectedPeripheral(central, world().addOrbix("0123456789AB"));
  ASSERT_EQ(p->state(), Peripheral::State::Connected);

  p->discoverServices({u(0xFFE5)});
  advance(1000);
  ASSERT_EQ(p->services().size(), 1);
  GattService* command = p->services()[0];
  EXPECT_EQ(command->uuid(), u(0xFFE5));
  // A second discovery keeps what the first found, and the same object for it.
  p->discoverServices({u(0xFFE0), u(0xFFE5)});
  advance(1000);
  ASSERT_EQ(p->services().size(), 2);
  // Pointer equality: the GattService object from the first discovery survives the second, and the
  // new service is appended after it.
  EXPECT_EQ(p->services()[0], command);
  EXPECT_EQ(p->services()[1]->uuid(), u(0xFFE0));

  // Cancelling the connection empties the accumulated services.
  central.cancelPeripheralConnection(p);
  advance(1000);
  EXPECT_TRUE(p->services().isEmpty());
}

TEST_F(SimulatedBleTest, AConnectRequestWaitsForTheDeviceAndScriptedFailuresHappen) {
  world().clear();
  auto* device = world().addOrbix("0123456789AB");
  // The device starts out of range, so the request stays pending: after a simulated minute the
  // peripheral is still Connecting.
  device->setInRange(false);
  SimulatedCentralManager central(nullptr);
  Recorder r(&central);
  advance(0);
  Peripheral* p = central.peripheralFor(device);
  central.connectPeripheral(p);
  advance(60000);
  EXPECT_EQ(p->state(), Peripheral::State::Connecting);
  // Coming into range completes the pending request after one latency.
  device->setInRange(true);
  advance(device->latencyMs());
  EXPECT_EQ(r.events, QStringList({"connected 0123456789AB"}));
  // Leaving range while connected ends the link with an error.
  device->setInRange(false);
  advance(0);
  EXPECT_EQ(r.events.last(), "disconnected 0123456789AB with error");

  device->setInRange(true);
  // Fail makes the next attempt end in didFailToConnectPeripheral after the latency.
  device->setConnectBehaviour(SimulatedDevice::ConnectBehaviour::Fail);
  central.connectPeripheral(p);
  advance(device->latencyMs());
  EXPECT_EQ(r.events.last(), "failed 0123456789AB");

  // Hang keeps the attempt in Connecting indefinitely. Cancelling sets Disconnected at once and
  // sends no event, so events stays at three.
  device->setConnectBehaviour(SimulatedDevice::ConnectBehaviour::Hang);
  central.connectPeripheral(p);
  advance(60000);
  EXPECT_EQ(p->state(), Peripheral::State::Connecting);
  central.cancelPeripheralConnection(p);
  EXPECT_EQ(p->state(), Peripheral::State::Disconnected);
  EXPECT_EQ(r.events.size(), 3);

  // A pending request is completed by a device put back into the world under the same id.
  device->setConnectBehaviour(SimulatedDevice::ConnectBehaviour::Accept);
  device->setInRange(false);
  central.connectPeripheral(p);
  // The request waits while the device is removed; a new device added under the same id then
  // completes that same request.
  world().removeDevice("0123456789AB");
  advance(1000);
  auto* again = world().addOrbix("0123456789AB");
  advance(again->latencyMs());
  EXPECT_EQ(r.events.last(), "connected 0123456789AB");
  EXPECT_TRUE(again->isConnected());
}

TEST_F(SimulatedBleTest, TheTraceFileShowsEveryFrameButNeverTheAccessCode) {
  QTemporaryDir dir;
  const QString path = dir.filePath("ble.trace");
  // The trace variable names the file that gets one line per frame in either direction.
  qputenv("KELVOR_BLE_TRACE", path.toUtf8());
  world().clear();
  auto* device = world().addOrbix("0123456789AB");
  SimulatedCentralManager central(nullptr);
  advance(0);
  Peripheral* p = central.peripheralFor(device);
  central.connectPeripheral(p);
  advance(100);
  p->discoverServices({});
  advance(100);
  for (GattService* s : p->services()) p->discoverCharacteristics(s);
  advance(100);
  GattCharacteristic* command = p->services()[1]->characteristics()[0];
  p->writeValue(hex("F1 06 3F") + SimulatedDevice::factoryAccessCode(), command, Peripheral::WriteType::WithoutResponse);
  advance(100);
  // Notifications go on only after the first write, so the reply to that write is traced as not
  // delivered.
  p->setNotifyValue(true, p->services()[0]->characteristics()[0]);
  p->writeValue(hex("F1 01 2F"), command, Peripheral::WriteType::WithoutResponse);
  advance(100);
  // These two writes get no advance, so received frames must be written to the trace when the
  // write happens.
  p->writeValue(hex("5F"), command, Peripheral::WriteType::WithoutResponse);
  // A comma-separated name and password frame is traced only by its size, 14 bytes here.
  p->writeValue("home,Secret-Pw", command, Peripheral::WriteType::WithoutResponse);

  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  // SkipEmptyParts drops the empty piece after the final newline, leaving six lines: four received
  // frames and two sent ones.
  const QStringList lines = QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
  ASSERT_EQ(lines.size(), 6);
  // Only the end of each line is checked, so whatever precedes the device id is free. Each
  // access-code byte shows as "**".
  EXPECT_TRUE(lines[0].endsWith(" 0123456789AB received F1 06 3F ** ** ** ** **")) << lines[0].toStdString();
  EXPECT_TRUE(lines[1].endsWith(" 0123456789AB sent F2 02 3F 01 (not delivered: notifications off)")) << lines[1].toStdString();
  EXPECT_TRUE(lines[2].endsWith(" 0123456789AB received F1 01 2F"));
  EXPECT_TRUE(lines[3].endsWith(" 0123456789AB sent F2 06 2F 55 03 0C 01 64"));
  EXPECT_TRUE(lines[4].endsWith(" 0123456789AB received 5F"));
  EXPECT_TRUE(lines[5].endsWith(" 0123456789AB received <14 bytes of network details hidden>")) << lines[5].toStdString();
  // Code and password are rendered the way frames are, as upper-case hex separated by spaces, so
  // contains() would find a leak on any line.
  const QString code = SimulatedDevice::factoryAccessCode().toHex(' ').toUpper();
  const QString password = QByteArray("Secret-Pw").toHex(' ').toUpper();
  for (const QString& line : lines) EXPECT_FALSE(line.contains(code) || line.contains(password));
  // The device itself still has every byte, for tests.
  EXPECT_EQ(device->receivedFrames().last(), QByteArray("home,Secret-Pw"));
}
