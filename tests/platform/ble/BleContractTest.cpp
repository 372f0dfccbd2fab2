// What every Bluetooth backend must do alike, run on the simulated world and on the QtBluetooth
// backend against the BlueZ stand-in (a private bus and a mock bluetoothd).
#include "platform/ble/CentralManager.h"
#include "platform/ble/GattCharacteristic.h"
#include "platform/ble/GattService.h"
#include "platform/ble/Peripheral.h"
#include "platform/ble/QtCentralManager.h"
#include "platform/ble/SimulatedCentralManager.h"
#include "platform/ble/SimulatedDevice.h"
#include "platform/ble/SimulatedWorld.h"
#include "support/AppTestFixture.h"
#include "support/BluezStandIn.h"

#include <memory>

using namespace platform;

namespace {
// Turns a 16-bit short UUID into a full Bluetooth UUID.
QBluetoothUuid u(quint16 v) { return QBluetoothUuid(v); }
// The three services a light offers; scans filter on them, and prepare expects exactly these, in
// this order.
const QList<QBluetoothUuid> kLightServices{u(0xFFE0), u(0xFFE5), u(0xFFF0)};

// A backend's world of lights, as the contract cases script it.
class LightWorld {
public:
  using LightOptions = BluezStandIn::LightOptions;
  virtual ~LightWorld() = default;
  // Readies the backend; false when it cannot run, which SetUp's assertion turns into a stopped
  // case.
  virtual bool start() = 0;
  virtual CentralManager* makeCentral(QObject* parent) = 0;
  // Adds a light with this id; the options say whether it is remembered, whether it advertises,
  // and whether its name comes only in the scan response.
  virtual void addOrbix(const QString& id, const LightOptions& options) = 0;
  virtual void setAdvertising(const QString& id, bool on) = 0;
  virtual void failConnections(const QString& id) = 0;
  virtual void setPowered(bool on) = 0;
  // Ends an established link from the light's side, which the central reports as a disconnect
  // carrying an error.
  virtual void drop(const QString& id) = 0;
  // Makes the light send a value without being asked.
  virtual void notify(const QString& id, const QByteArray& value) = 0;
  // The frames the light has received, in arrival order.
  virtual QList<QByteArray> received(const QString& id) = 0;
  virtual bool isConnected(const QString& id) = 0;
  // Lets the world run until `done` holds; false when it does not within a generous bound.
  virtual bool waitUntil(const std::function<bool()>& done) = 0;
  // Lets the world run for a while (long enough for anything pending to show).
  virtual void runFor(int ms) = 0;
};

// Drives the in-process simulated world, where time passes only when the scheduler is advanced, so
// waits cost no real time.
class SimulatedLights : public LightWorld {
public:
  bool start() override {
    // The world is a singleton, so it is cleared to keep lights from an earlier case out of this
    // one.
    SimulatedWorld::instance().clear();
    return true;
  }
  CentralManager* makeCentral(QObject* parent) override { return new SimulatedCentralManager(parent); }
  void addOrbix(const QString& id, const LightOptions& o) override {
    SimulatedDevice* d = SimulatedWorld::instance().addOrbix(id);
    // Advertising maps to the device being in range.
    d->setInRange(o.advertising);
    if (o.lateName) d->setNameInScanResponse(true);
  }
  SimulatedDevice* device(const QString& id) { return SimulatedWorld::instance().device(id); }
  void setAdvertising(const QString& id, bool on) override { device(id)->setInRange(on); }
  void failConnections(const QString& id) override {
    device(id)->setConnectBehaviour(SimulatedDevice::ConnectBehaviour::Fail);
  }
  void setPowered(bool on) override { SimulatedWorld::instance().setPoweredOn(on); }
  void drop(const QString& id) override { device(id)->drop(); }
  void notify(const QString& id, const QByteArray& value) override { device(id)->notify(value); }
  QList<QByteArray> received(const QString& id) override { return device(id)->receivedFrames(); }
  bool isConnected(const QString& id) override { return device(id)->isConnected(); }
  bool waitUntil(const std::function<bool()>& done) override {
    // Checks done, then steps the virtual clock by 10 ms; it gives up when the count passes 20000,
    // after 2001 steps or 20010 ms of virtual time.
    for (int waited = 0; !done(); waited += 10) {
      if (waited > 20000) return false;
      Scheduler::instance().advance(10);
    }
    return true;
  }
  void runFor(int ms) override { Scheduler::instance().advance(ms); }
};

// Drives the QtBluetooth central against BluezStandIn in real time, so every wait goes through the
// injected wait function.
class StandInLights : public LightWorld {
public:
  bool start() override {
    // On a failed start the error is recorded as a non-fatal failure and false is returned so
    // SetUp stops the case.
    if (m_standIn.start()) return true;
    ADD_FAILURE() << m_standIn.error().toStdString();
    return false;
  }
  CentralManager* makeCentral(QObject* parent) override { return new QtCentralManager(parent); }
  void addOrbix(const QString& id, const LightOptions& o) override { m_standIn.addLight("orbix", id, o); }
  void setAdvertising(const QString& id, bool on) override { m_standIn.setAdvertising(id, on); }
  void failConnections(const QString& id) override { m_standIn.setConnectBehaviour(id, "fail"); }
  void setPowered(bool on) override { m_standIn.setPowered(on); }
  void drop(const QString& id) override { m_standIn.drop(id); }
  void notify(const QString& id, const QByteArray& value) override { m_standIn.notify(id, value); }
  QList<QByteArray> received(const QString& id) override { return m_standIn.receivedFrames(id); }
  // Read from the state the light reports under the key "connected".
  bool isConnected(const QString& id) override { return m_standIn.lightState(id).value("connected").toBool(); }
  // Real time: generous, since a loaded machine may be slow; a passing case returns early.
  bool waitUntil(const std::function<bool()>& done) override { return m_wait(done, 15000); }
  // A condition that never holds makes the wait run its full ms.
  void runFor(int ms) override { m_wait([] { return false; }, ms); }

  using Wait = std::function<bool(const std::function<bool()>&, int)>;
  // SetUp passes &AppTestFixture::waitFor, which can convert to this type only because waitFor
  // needs no object.
  explicit StandInLights(Wait wait) : m_wait(std::move(wait)) {}

private:
  Wait m_wait;
  BluezStandIn m_standIn;
};

// Everything a central and its peripherals report, in order, as short texts.
struct Journal {
  // Connections use ctx as their context, so they end with the journal; watching the same central
  // twice would record each event twice.
  void watch(CentralManager* c) {
    QObject::connect(c, &CentralManager::didUpdateState, &ctx, [this](int s) { states << s; });
    // found, names and rssis grow together, one entry per sighting, so one index picks matching
    // entries in all three.
    QObject::connect(c, &CentralManager::didDiscoverPeripheral, &ctx, [this](Peripheral* p, const QVariantMap& adv, int rssi) {
      found << p;
      names << adv.value(CentralManager::kAdvLocalName).toString();
      rssis << rssi;
    });
    QObject::connect(c, &CentralManager::didConnectPeripheral, &ctx, [this](Peripheral*) { events << "connected"; });
    QObject::connect(c, &CentralManager::didFailToConnectPeripheral, &ctx,
                     [this](Peripheral*, const QString& e) { events << "failed" + QString(e.isEmpty() ? " without error" : ""); });
    QObject::connect(c, &CentralManager::didDisconnectPeripheral, &ctx, [this](Peripheral*, const QString& e) {
      // A disconnect with an error text is logged as "dropped", one without as "disconnected".
      events << (e.isEmpty() ? "disconnected" : "dropped");
    });
  }
  // The watched list keeps a peripheral that is prepared again from being connected twice.
  void watch(Peripheral* p) {
    if (watched.contains(p)) return;
    watched << p;
    QObject::connect(p, &Peripheral::didDiscoverServices, &ctx, [this](const QString& e) {
      events << "services" + QString(e.isEmpty() ? "" : " error");
    });
    QObject::connect(p, &Peripheral::didDiscoverCharacteristics, &ctx, [this](GattService* s, const QString& e) {
      // Logs the service's short UUID in lowercase hex, e.g. "characteristics ffe0", with " error"
      // added on failure.
      events << QString("characteristics %1%2").arg(s->uuid().toUInt16(), 0, 16).arg(e.isEmpty() ? "" : " error");
    });
    QObject::connect(p, &Peripheral::didUpdateNotificationState, &ctx, [this](GattCharacteristic* c, const QString& e) {
      // The notifying flag prints as 1 or 0, e.g. "notifying ffe4 1".
      events << QString("notifying %1 %2%3").arg(c->uuid().toUInt16(), 0, 16).arg(c->isNotifying()).arg(e.isEmpty() ? "" : " error");
    });
    QObject::connect(p, &Peripheral::didUpdateValue, &ctx, [this](GattCharacteristic* c, const QString&) {
      // The value prints as uppercase hex bytes separated by spaces after the UUID, e.g. "ffe4 F2
      // 02 3F 01".
      values << QString("%1 %2").arg(c->uuid().toUInt16(), 0, 16).arg(QString::fromLatin1(c->value().toHex(' ').toUpper()));
    });
  }
  // Counts exact matches only, so "services error" is not counted as "services".
  int count(const QString& e) const { return int(events.count(e)); }

  // Context object for every connection; the lists below record in arrival order.
  QObject ctx;
  QList<int> states;
  QList<Peripheral*> found;
  QStringList names;
  QList<int> rssis;
  QStringList events;
  QStringList values;
  QList<Peripheral*> watched;
};

// Searches every service with that UUID and returns the first matching characteristic, or null
// when none has it.
GattCharacteristic* characteristic(Peripheral* p, quint16 service, quint16 c) {
  for (GattService* s : p->services()) {
    if (s->uuid() != u(service)) continue;
    for (GattCharacteristic* ch : s->characteristics()) {
      if (ch->uuid() == u(c)) return ch;
    }
  }
  return nullptr;
}
}  // namespace

class BleContractTest : public AppTestFixture, public ::testing::WithParamInterface<const char*> {
protected:
  // The parameter picks the backend; any value other than "bluez" gets the simulated world.
  void SetUp() override {
    if (QString(GetParam()) == "bluez") {
      world = std::make_unique<StandInLights>(&AppTestFixture::waitFor);
    } else {
      world = std::make_unique<SimulatedLights>();
    }
    ASSERT_TRUE(world->start());
  }
  void TearDown() override {
    // The central is deleted and its pending events are settled while the world still exists; only
    // then does the world go.
    delete central;
    central = nullptr;
    settle();
    world.reset();
  }

  // A powered-on central with the journal watching it.
  void makeCentral() {
    // Created without a parent; TearDown deletes it.
    central = world->makeCentral(nullptr);
    journal.watch(central);
    // Watching starts before the wait, so the first power report lands in journal.states.
    ASSERT_TRUE(world->waitUntil([this] { return central->state() == CentralManager::PoweredOn; }));
  }
  // Scans until the light with this name is reported; its peripheral, or null.
  Peripheral* find(const QString& name) {
    // The scan keeps running after this returns; callers stop it when they need to.
    central->scanForPeripherals(kLightServices);
    // The wait's result is ignored; a timeout shows up as a null return.
    world->waitUntil([&] { return journal.names.contains(name); });
    // The latest sighting of the name wins, and found at the same index gives its peripheral.
    const qsizetype i = journal.names.lastIndexOf(name);
    return i < 0 ? nullptr : journal.found[i];
  }
  // Connects, then prepares the link.
  // Scans for `name`, stops the scan and connects with every service detailed; `*out` is the light.
  void connectLight(const QString& name, Peripheral** out) {
    ASSERT_NO_FATAL_FAILURE(makeCentral());
    Peripheral* p = find(name);
    ASSERT_NE(p, nullptr);
    central->stopScan();
    ASSERT_NO_FATAL_FAILURE(connectAndPrepare(p));
    *out = p;
  }
  void connectAndPrepare(Peripheral* p) {
    journal.watch(p);
    // Waits for any new event after the connect and then requires it to be "connected", so a
    // failure or drop shows as a mismatch with the events listed.
    const qsizetype before = journal.events.size();
    central->connectPeripheral(p);
    ASSERT_TRUE(world->waitUntil([&] { return journal.events.size() > before; })) << journal.events.join(", ").toStdString();
    ASSERT_EQ(journal.events.last(), "connected");
    ASSERT_NO_FATAL_FAILURE(prepare(p));
  }
  // Discovers the light's services and characteristics of a connected peripheral and switches
  // FFE4's notifications on, one step after another as the link does.
  void prepare(Peripheral* p) {
    journal.watch(p);
    // Removes an earlier link's notify entry so the last wait below sees only this link's.
    journal.events.removeAll("notifying ffe4 1");
    p->discoverServices(kLightServices);
    // Waits until some event follows "connected"; that event must be the services result without
    // error.
    ASSERT_TRUE(world->waitUntil([&] { return journal.events.last() != "connected"; }));
    ASSERT_EQ(journal.events.last(), "services");
    QStringList uuids;
    for (GattService* s : p->services()) uuids << QString::number(s->uuid().toUInt16(), 16);
    ASSERT_EQ(uuids, QStringList({"ffe0", "ffe5", "fff0"}));
    for (GattService* s : p->services()) p->discoverCharacteristics(s);
    // Three characteristics entries are needed per "services" entry in the journal, so entries
    // left from an earlier link raise the count required.
    ASSERT_TRUE(world->waitUntil([&] {
      return journal.events.filter("characteristics").size() >= 3 * (journal.count("services"));
    })) << journal.events.join(", ").toStdString();
    // Replies from the light arrive on FFE4 in service FFE0, and commands are written to FFE9 in
    // service FFE5.
    GattCharacteristic* notifyChar = characteristic(p, 0xFFE0, 0xFFE4);
    ASSERT_NE(notifyChar, nullptr);
    ASSERT_NE(characteristic(p, 0xFFE5, 0xFFE9), nullptr);
    p->setNotifyValue(true, notifyChar);
    ASSERT_TRUE(world->waitUntil([&] { return journal.events.contains("notifying ffe4 1"); }))
        << journal.events.join(", ").toStdString();
  }

  std::unique_ptr<LightWorld> world;
  CentralManager* central = nullptr;
  Journal journal;
};

// Runs every case once per backend and names each instance after its parameter, e.g.
// Backends/BleContractTest.AFailedConnectIsReported/bluez.
INSTANTIATE_TEST_SUITE_P(Backends, BleContractTest, ::testing::Values("simulated", "bluez"),
                         [](const auto& info) { return std::string(info.param); });

TEST_P(BleContractTest, PowerStateFollowsTheAdapterBothWays) {
  ASSERT_NO_FATAL_FAILURE(makeCentral());
  world->setPowered(false);
  ASSERT_TRUE(world->waitUntil([&] { return central->state() == CentralManager::PoweredOff; }));
  central->scanForPeripherals(kLightServices);
  // A scan asked for while powered off does not start.
  EXPECT_FALSE(central->isScanning());
  world->setPowered(true);
  ASSERT_TRUE(world->waitUntil([&] { return central->state() == CentralManager::PoweredOn; }));
  // Exactly three reports: the first and last equal, with no repeats and nothing in between.
  EXPECT_EQ(journal.states, QList<int>({5, 4, 5}));
}

// A device BlueZ merely remembers (switched off, out of reach) must not count as found: a link
// to it would wait for BlueZ's own time-out and fail.
TEST_P(BleContractTest, OnlyDevicesHeardAdvertisingInThisScanAreReported) {
  // A remembered light that does not advertise must not be reported.
  world->addOrbix("0FF0FF0FF0FF", {.remembered = true, .advertising = false});
  world->addOrbix("A1B2C3D4E5F6", {});
  ASSERT_NO_FATAL_FAILURE(makeCentral());
  ASSERT_NE(find("Orbix-A1B2C3D4E5F6"), nullptr);
  // Listens 800 ms more to catch any late or repeated report.
  world->runFor(800);
  EXPECT_EQ(journal.names, QStringList({"Orbix-A1B2C3D4E5F6"}));
  // A real sighting has a negative RSSI; with no sighting value(0) yields 0 and this fails.
  EXPECT_LT(journal.rssis.value(0), 0);

  // Switched on, it is heard.
  world->setAdvertising("0FF0FF0FF0FF", true);
  ASSERT_TRUE(world->waitUntil([&] { return journal.names.contains("Orbix-0FF0FF0FF0FF"); }));
  EXPECT_EQ(journal.names.count("Orbix-A1B2C3D4E5F6"), 1);  // once per scan
}

TEST_P(BleContractTest, AConnectedPeripheralIsNotReportedByANewScan) {
  world->addOrbix("A1B2C3D4E5F6", {});
  world->addOrbix("B1B2C3D4E5F6", {});
  Peripheral* p = nullptr;
  ASSERT_NO_FATAL_FAILURE(connectLight("Orbix-A1B2C3D4E5F6", &p));
  // Only sightings from the new scan count.
  journal.names.clear();
  ASSERT_NE(find("Orbix-B1B2C3D4E5F6"), nullptr);
  world->runFor(800);
  // The connected light must not reappear, even after 800 ms more of scanning.
  EXPECT_EQ(journal.names, QStringList({"Orbix-B1B2C3D4E5F6"}));
}

// The name may come in the scan response, after a first sighting without it.
TEST_P(BleContractTest, ALightWhoseNameArrivesLateIsOfferedWithItsName) {
  world->addOrbix("C0FFEE012345", {.lateName = true});
  ASSERT_NO_FATAL_FAILURE(makeCentral());
  Peripheral* p = find("Orbix-C0FFEE012345");
  ASSERT_NE(p, nullptr) << journal.names.join(", ").toStdString();
  EXPECT_EQ(p->name(), "Orbix-C0FFEE012345");
  // Sightings before the scan response may carry an empty name, but never another name.
  for (const QString& n : journal.names) EXPECT_TRUE(n.isEmpty() || n == "Orbix-C0FFEE012345") << n.toStdString();
  world->runFor(800);
  // Reported with its name exactly once in the scan.
  EXPECT_EQ(journal.names.count("Orbix-C0FFEE012345"), 1);
}

// The whole road of the link: discovery, notifications on, commands written without response,
// the light's replies back as value updates.
TEST_P(BleContractTest, ALightIsUnlockedAndAnswersThroughItsNotifications) {
  world->addOrbix("A1B2C3D4E5F6", {});
  Peripheral* p = nullptr;
  ASSERT_NO_FATAL_FAILURE(connectLight("Orbix-A1B2C3D4E5F6", &p));
  GattCharacteristic* command = characteristic(p, 0xFFE5, 0xFFE9);
  // The first command's fixed bytes are followed by the simulated device's access code; the same
  // frame is expected at the light on both backends.
  const QByteArray turnOn = QByteArray::fromHex("F1063F") + SimulatedDevice::factoryAccessCode();
  // Writes without response yield no write callback; the only answers are value updates on FFE4.
  p->writeValue(turnOn, command, Peripheral::WriteType::WithoutResponse);
  p->writeValue(QByteArray::fromHex("F1012F"), command, Peripheral::WriteType::WithoutResponse);
  ASSERT_TRUE(world->waitUntil([&] { return journal.values.size() >= 2; })) << journal.values.join(", ").toStdString();
  EXPECT_EQ(journal.values, QStringList({"ffe4 F2 02 3F 01", "ffe4 F2 06 2F 55 03 0C 01 64"}));
  // The light received both frames unchanged and in the order written.
  EXPECT_EQ(world->received("A1B2C3D4E5F6"), QList<QByteArray>({turnOn, QByteArray::fromHex("F1012F")}));
  // A value the light sends by itself reaches the same characteristic.
  world->notify("A1B2C3D4E5F6", QByteArray::fromHex("F2021F010364"));
  // The unprompted value raises the count from two to three.
  ASSERT_TRUE(world->waitUntil([&] { return journal.values.size() == 3; }));
  EXPECT_EQ(journal.values.last(), "ffe4 F2 02 1F 01 03 64");
  // No step of the link logged an error suffix.
  EXPECT_FALSE(journal.events.join(",").contains("error"));
}

// The device card's and side menu's disconnect-then-reconnect.
TEST_P(BleContractTest, AConnectAskedForWhileTheLinkIsClosingIsCarriedOutAfterTheClose) {
  world->addOrbix("A1B2C3D4E5F6", {});
  Peripheral* p = nullptr;
  ASSERT_NO_FATAL_FAILURE(connectLight("Orbix-A1B2C3D4E5F6", &p));
  journal.events.clear();
  // Cancel and connect back to back: the connect must wait for the close and then run, giving
  // exactly one disconnect without error and then one connect.
  central->cancelPeripheralConnection(p);
  central->connectPeripheral(p);
  ASSERT_TRUE(world->waitUntil([&] { return journal.events.contains("connected"); })) << journal.events.join(", ").toStdString();
  EXPECT_EQ(journal.events, QStringList({"disconnected", "connected"}));
  EXPECT_EQ(p->state(), Peripheral::State::Connected);
  // The events were cleared, so prepare's count sees a single "services" entry and needs three
  // characteristics entries.
  ASSERT_NO_FATAL_FAILURE(prepare(p));  // a fresh discovery works on the new link
  EXPECT_TRUE(world->isConnected("A1B2C3D4E5F6"));
}

TEST_P(BleContractTest, ADropAndAPowerOffAreReportedWithAnErrorAndEmptyTheServices) {
  world->addOrbix("A1B2C3D4E5F6", {});
  Peripheral* p = nullptr;
  ASSERT_NO_FATAL_FAILURE(connectLight("Orbix-A1B2C3D4E5F6", &p));
  // The drop must be reported with an error and must empty the peripheral's services.
  world->drop("A1B2C3D4E5F6");
  ASSERT_TRUE(world->waitUntil([&] { return journal.events.last() == "dropped"; })) << journal.events.join(", ").toStdString();
  EXPECT_EQ(p->state(), Peripheral::State::Disconnected);
  EXPECT_TRUE(p->services().isEmpty());

  journal.events.clear();
  // The same peripheral object can be connected again after a drop.
  central->connectPeripheral(p);
  ASSERT_TRUE(world->waitUntil([&] { return journal.events.contains("connected"); }));
  // Powering off with a live link also ends it with an error.
  world->setPowered(false);
  ASSERT_TRUE(world->waitUntil([&] { return journal.events.last() == "dropped"; })) << journal.events.join(", ").toStdString();
  EXPECT_EQ(p->state(), Peripheral::State::Disconnected);
  // The adapter reports its power apart from the link, in its own time.
  EXPECT_TRUE(world->waitUntil([&] { return central->state() == CentralManager::PoweredOff; })) << central->state();
}

TEST_P(BleContractTest, AFailedConnectIsReported) {
  world->addOrbix("A1B2C3D4E5F6", {});
  ASSERT_NO_FATAL_FAILURE(makeCentral());
  Peripheral* p = find("Orbix-A1B2C3D4E5F6");
  ASSERT_NE(p, nullptr);
  central->stopScan();
  // Set after the sighting, so discovery still works and only the connect fails.
  world->failConnections("A1B2C3D4E5F6");
  central->connectPeripheral(p);
  ASSERT_TRUE(world->waitUntil([&] { return !journal.events.isEmpty(); }));
  // A single failure that carries an error text, with no connect or disconnect reported.
  EXPECT_EQ(journal.events, QStringList({"failed"}));
  EXPECT_EQ(p->state(), Peripheral::State::Disconnected);
}
