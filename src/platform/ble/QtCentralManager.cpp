/*
 * Derives the central's state from BlueZ over the system bus, and scans and connects through
 * QtBluetooth. checkAdapters asks BlueZ's object manager for its objects, with one call in flight
 * at a time. adaptersChecked turns the answer into a state and replaces the local-device object
 * when the adapter changes; applyState records and signals each change, stopping any scan when
 * power is lost. One discovery agent, made on first use, does the scanning; deviceSeen passes its
 * reports through the base class's scan bookkeeping before peripheralFor gives each identifier its
 * single QtPeripheral. Peripherals report connection outcomes back through the report methods,
 * which re-emit them as the central's signals.
 */
#include "platform/ble/QtCentralManager.h"

#include "platform/ble/QtPeripheral.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Scheduler.h"

#include <QBluetoothDeviceDiscoveryAgent>
#include <QBluetoothLocalDevice>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>

#include <utility>

namespace platform {

namespace {
constexpr const char* kBluez = "org.bluez";
constexpr const char* kObjectManager = "org.freedesktop.DBus.ObjectManager";
constexpr const char* kAdapterInterface = "org.bluez.Adapter1";

// A D-Bus error with one of these names means BlueZ is present but denies access, which maps to
// the unauthorized state rather than unsupported.
bool isRefusal(const QString& errorName) {
  return errorName == "org.freedesktop.DBus.Error.AccessDenied" || errorName == "org.bluez.Error.NotAuthorized" ||
         errorName == "org.bluez.Error.NotPermitted";
}

// The addresses of BlueZ's adapters in a GetManagedObjects answer.
QStringList adapterAddresses(const QDBusMessage& reply) {
  QStringList out;
  // The answer's single argument is a map from object path to a map of interface name to
  // properties; only entries carrying the adapter interface add an address.
  const QDBusArgument objects = reply.arguments().value(0).value<QDBusArgument>();
  objects.beginMap();
  while (!objects.atEnd()) {
    QDBusObjectPath path;
    QMap<QString, QVariantMap> interfaces;
    objects.beginMapEntry();
    objects >> path >> interfaces;
    objects.endMapEntry();
    if (interfaces.contains(kAdapterInterface)) out << interfaces[kAdapterInterface].value("Address").toString();
  }
  objects.endMap();
  return out;
}
}  // namespace

QtCentralManager::QtCentralManager(QObject* parent) : CentralManager(parent) {
  QDBusConnection bus = QDBusConnection::systemBus();
  if (bus.isConnected()) {
    // The added and removed signals cover adapters appearing or vanishing; the owner watcher
    // covers bluetoothd starting, stopping or restarting; each leads to a fresh check.
    bus.connect(kBluez, "/", kObjectManager, "InterfacesAdded", this, SLOT(bluezObjectsChanged(QDBusMessage)));
    bus.connect(kBluez, "/", kObjectManager, "InterfacesRemoved", this, SLOT(bluezObjectsChanged(QDBusMessage)));
    auto* watcher = new QDBusServiceWatcher(kBluez, bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, this, &QtCentralManager::checkAdapters);
  }
  // Called even without a bus, so that case still ends in the unsupported state.
  checkAdapters();
}

void QtCentralManager::bluezObjectsChanged(const QDBusMessage& message) {
  // Adapters are /org/bluez/<name>; devices and their GATT objects lie below them.
  const QString path = message.arguments().value(0).value<QDBusObjectPath>().path();
  // An adapter path /org/bluez/<name> has exactly three slashes; device and GATT paths below it
  // have more, so their churn causes no check.
  if (path.count('/') == 3) checkAdapters();
}

void QtCentralManager::checkAdapters() {
  QDBusConnection bus = QDBusConnection::systemBus();
  if (!bus.isConnected()) {
    qCInfo(lcBle) << "no system bus; Bluetooth is unsupported here";
    // Posted rather than applied at once, so the change is signalled after the caller, such as the
    // constructor, has returned.
    Scheduler::instance().post([this] { applyState(Unsupported); }, this);
    return;
  }
  // Only one GetManagedObjects call is in flight; a request during it sets m_checkAgain and the
  // callback runs one more check, so a burst of bus events collapses into at most one extra call.
  if (m_checking) {
    m_checkAgain = true;
    return;
  }
  m_checking = true;
  auto* call = new QDBusPendingCallWatcher(
      bus.asyncCall(QDBusMessage::createMethodCall(kBluez, "/", kObjectManager, "GetManagedObjects")), this);
  connect(call, &QDBusPendingCallWatcher::finished, this, [this, call] {
    // m_checking is cleared before adaptersChecked so that the re-check below can start a new
    // call.
    call->deleteLater();
    m_checking = false;
    adaptersChecked(call->reply());
    if (std::exchange(m_checkAgain, false)) checkAdapters();
  });
}

void QtCentralManager::adaptersChecked(const QDBusMessage& reply) {
  QStringList adapters;
  // An error that is not a refusal leaves the list empty and ends as unsupported below.
  if (reply.type() == QDBusMessage::ErrorMessage) {
    if (isRefusal(reply.errorName())) {
      qCWarning(lcBle).noquote() << "BlueZ refuses this program:" << reply.errorMessage();
      applyState(Unauthorized);
      return;
    }
  } else {
    adapters = adapterAddresses(reply);
  }
  if (adapters.isEmpty()) {
    if (state() != Unsupported) qCInfo(lcBle) << "no Bluetooth adapter; Bluetooth is unsupported for now";
    // The stale local device is dropped, so when an adapter returns the check below makes a fresh
    // one.
    delete m_local;
    m_local = nullptr;
    applyState(Unsupported);
    return;
  }
  // A new local device is made when there is none, when it is invalid, or when its address is no
  // longer among BlueZ's adapters (one adapter unplugged and another plugged in, for example);
  // otherwise the existing one and its connection are kept.
  if (!m_local || !m_local->isValid() || !adapters.contains(m_local->address().toString())) {
    delete m_local;
    m_local = new QBluetoothLocalDevice(this);
    // Each host-mode change re-derives the state; applyState drops repeats.
    connect(m_local, &QBluetoothLocalDevice::hostModeStateChanged, this,
            [this](QBluetoothLocalDevice::HostMode) { applyState(adapterState()); });
  }
  // The current power is applied now; later changes come through the connection above.
  applyState(adapterState());
}

QtCentralManager::~QtCentralManager() {
  // Stops an active scan before the agent, a child of this object, is destroyed with it.
  if (m_agent) m_agent->stop();
}

int QtCentralManager::adapterState() const {
  if (!m_local || !m_local->isValid()) return Unsupported;
  // Every host mode other than powered off counts as powered on.
  return m_local->hostMode() == QBluetoothLocalDevice::HostPoweredOff ? PoweredOff : PoweredOn;
}

void QtCentralManager::applyState(int s) {
  // Repeats are dropped, so didUpdateState fires only on a real change; going from 5 to 4, for
  // example, stops the agent and clears isScanning before the signal.
  if (s == state()) return;
  setState(s);
  if (s != PoweredOn) {
    if (m_agent) m_agent->stop();
    setScanning(false);
  }
  emit didUpdateState(s);
}

QString QtCentralManager::idOf(const QBluetoothDeviceInfo& info) {
  // Linux gives addresses; platforms that hide them give a per-device UUID instead.
  if (!info.address().isNull()) return info.address().toString();
  return info.deviceUuid().toString(QUuid::WithoutBraces);
}

QtPeripheral* QtCentralManager::peripheralFor(const QBluetoothDeviceInfo& info) {
  // The reference into the hash makes the lookup and the insertion one step: a new identifier gets
  // a null entry that is filled with a fresh peripheral, and a known one keeps its object and only
  // refreshes the device info.
  QtPeripheral*& p = m_peripherals[idOf(info)];
  if (!p) p = new QtPeripheral(info, idOf(info), this);
  p->updateInfo(info);
  return p;
}

void QtCentralManager::scanForPeripherals(const QList<QBluetoothUuid>& serviceUuids) {
  // beginScan refuses when not powered on; otherwise it resets the filter and the reported set.
  if (!beginScan(serviceUuids)) return;
  if (!m_agent) {
    m_agent = new QBluetoothDeviceDiscoveryAgent(this);
    m_agent->setLowEnergyDiscoveryTimeout(0);  // scan until told to stop, as the phone does
    // BlueZ lists every device it knows when a scan starts, heard or not; RSSI tells which ones
    // this scan has heard (it has none for a device not heard since its last scan).
    connect(m_agent, &QBluetoothDeviceDiscoveryAgent::deviceDiscovered, this,
            [this](const QBluetoothDeviceInfo& info) { deviceSeen(info, info.rssi() != 0); });
    // An update counts as hearing the device only when it carries a fresh RSSI; a name or service
    // update alone does not mark it.
    connect(m_agent, &QBluetoothDeviceDiscoveryAgent::deviceUpdated, this,
            [this](const QBluetoothDeviceInfo& info, QBluetoothDeviceInfo::Fields fields) {
              deviceSeen(info, fields.testFlag(QBluetoothDeviceInfo::Field::RSSI));
            });
    // A scan error ends scanning; missing permission maps to unauthorized, and any other error
    // leads to a new state from BlueZ's answer.
    connect(m_agent, &QBluetoothDeviceDiscoveryAgent::errorOccurred, this, [this](QBluetoothDeviceDiscoveryAgent::Error e) {
      qCWarning(lcBle).noquote() << "Bluetooth scan failed:" << m_agent->errorString();
      setScanning(false);
      if (e == QBluetoothDeviceDiscoveryAgent::MissingPermissionsError) {
        applyState(Unauthorized);
      } else {
        checkAdapters();  // the adapter may have gone, or BlueZ may refuse us now
      }
    });
  }
  // A running scan is stopped and started again, so the new filter and an empty heard set apply
  // from the start.
  if (m_agent->isActive()) m_agent->stop();
  m_heard.clear();
  setScanning(true);
  m_agent->start(QBluetoothDeviceDiscoveryAgent::LowEnergyMethod);
}

void QtCentralManager::stopScan() {
  if (m_agent && m_agent->isActive()) m_agent->stop();
  setScanning(false);
}

void QtCentralManager::deviceSeen(const QBluetoothDeviceInfo& info, bool heard) {
  // Reports arriving after stopScan are dropped.
  if (!isScanning()) return;
  // Devices without a low-energy configuration are skipped.
  if (!(info.coreConfigurations() & QBluetoothDeviceInfo::LowEnergyCoreConfiguration)) return;
  const QString id = idOf(info);
  // Once heard in this scan, a device stays heard, so a later update without RSSI, such as its
  // name arriving, still passes.
  if (heard) m_heard.insert(id);
  if (!m_heard.contains(id)) return;
  // A peripheral that is connecting, connected or disconnecting is not offered again.
  if (QtPeripheral* known = m_peripherals.value(id); known && known->state() != Peripheral::State::Disconnected) return;
  // Keyed by the name advertised now: a device first offered nameless is offered once more when a
  // name arrives, then skipped on further updates.
  if (wasReported(id, QtPeripheral::advertisedName(info))) return;
  // Not yet: the services may still come with a later update.
  if (!advertisesScannedService(info.serviceUuids())) return;
  // In this file peripheral objects are made only here, for devices that pass every check above.
  reportDiscovery(peripheralFor(info), info.serviceUuids(), info.rssi());
}

void QtCentralManager::connectPeripheral(Peripheral* peripheral) {
  auto* p = qobject_cast<QtPeripheral*>(peripheral);
  // Only this central's own QtPeripheral is accepted; a peripheral of another central with the
  // same identifier fails the pointer comparison.
  if (!p || m_peripherals.value(p->identifier()) != p) return;
  if (state() != PoweredOn) {
    qCWarning(lcBle) << "connect ignored: Bluetooth is not powered on";
    return;
  }
  p->connectToDevice();
}

void QtCentralManager::cancelPeripheralConnection(Peripheral* peripheral) {
  auto* p = qobject_cast<QtPeripheral*>(peripheral);
  if (!p || m_peripherals.value(p->identifier()) != p) return;
  // No power check here, so a connection can still be ended after power is lost.
  p->disconnectFromDevice();
}

// These forward each peripheral's outcome as the central's signals.
void QtCentralManager::reportConnected(QtPeripheral* peripheral) { emit didConnectPeripheral(peripheral); }

void QtCentralManager::reportFailed(QtPeripheral* peripheral, const QString& error) {
  emit didFailToConnectPeripheral(peripheral, error);
}

void QtCentralManager::reportDisconnected(QtPeripheral* peripheral, const QString& error) {
  emit didDisconnectPeripheral(peripheral, error);
}

}  // namespace platform
