#include "platform/ble/QtCentralManager.h"

#include "platform/ble/QtPeripheral.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Scheduler.h"

#include <QBluetoothDeviceDiscoveryAgent>
#include <QBluetoothLocalDevice>

namespace platform {

QtCentralManager::QtCentralManager(QObject* parent) : CentralManager(parent) {
  m_local = new QBluetoothLocalDevice(this);
  if (!m_local->isValid()) {
    qCInfo(lcBle) << "no Bluetooth adapter; Bluetooth is unsupported here";
  } else {
    connect(m_local, &QBluetoothLocalDevice::hostModeStateChanged, this,
            [this](QBluetoothLocalDevice::HostMode) { applyState(adapterState()); });
  }
  Scheduler::instance().post([this] { applyState(adapterState()); }, this);
}

QtCentralManager::~QtCentralManager() {
  if (m_agent) m_agent->stop();
}

int QtCentralManager::adapterState() const {
  if (!m_local || !m_local->isValid()) return Unsupported;
  return m_local->hostMode() == QBluetoothLocalDevice::HostPoweredOff ? PoweredOff : PoweredOn;
}

void QtCentralManager::applyState(int s) {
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
  QtPeripheral*& p = m_peripherals[idOf(info)];
  if (!p) p = new QtPeripheral(info, idOf(info), this);
  p->updateInfo(info);
  return p;
}

void QtCentralManager::scanForPeripherals(const QList<QBluetoothUuid>& serviceUuids) {
  if (!beginScan(serviceUuids)) return;
  if (!m_agent) {
    m_agent = new QBluetoothDeviceDiscoveryAgent(this);
    m_agent->setLowEnergyDiscoveryTimeout(0);  // scan until told to stop, as the phone does
    // BlueZ lists every device it knows when a scan starts, heard or not; RSSI tells which ones
    // this scan has heard (it has none for a device not heard since its last scan).
    connect(m_agent, &QBluetoothDeviceDiscoveryAgent::deviceDiscovered, this,
            [this](const QBluetoothDeviceInfo& info) { deviceSeen(info, info.rssi() != 0); });
    connect(m_agent, &QBluetoothDeviceDiscoveryAgent::deviceUpdated, this,
            [this](const QBluetoothDeviceInfo& info, QBluetoothDeviceInfo::Fields fields) {
              deviceSeen(info, fields.testFlag(QBluetoothDeviceInfo::Field::RSSI));
            });
    connect(m_agent, &QBluetoothDeviceDiscoveryAgent::errorOccurred, this, [this] {
      qCWarning(lcBle).noquote() << "Bluetooth scan failed:" << m_agent->errorString();
      setScanning(false);
    });
  }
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
  if (!isScanning()) return;
  if (!(info.coreConfigurations() & QBluetoothDeviceInfo::LowEnergyCoreConfiguration)) return;
  const QString id = idOf(info);
  if (heard) m_heard.insert(id);
  if (!m_heard.contains(id)) return;
  if (QtPeripheral* known = m_peripherals.value(id); known && known->state() != Peripheral::State::Disconnected) return;
  if (wasReported(id, QtPeripheral::advertisedName(info))) return;
  // Not yet: the services may still come with a later update.
  if (!advertisesScannedService(info.serviceUuids())) return;
  reportDiscovery(peripheralFor(info), info.serviceUuids(), info.rssi());
}

void QtCentralManager::connectPeripheral(Peripheral* peripheral) {
  auto* p = qobject_cast<QtPeripheral*>(peripheral);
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
  p->disconnectFromDevice();
}

void QtCentralManager::reportConnected(QtPeripheral* peripheral) { emit didConnectPeripheral(peripheral); }

void QtCentralManager::reportFailed(QtPeripheral* peripheral, const QString& error) {
  emit didFailToConnectPeripheral(peripheral, error);
}

void QtCentralManager::reportDisconnected(QtPeripheral* peripheral, const QString& error) {
  emit didDisconnectPeripheral(peripheral, error);
}

}  // namespace platform
