/*
 * Chooses the Bluetooth backend from configuration and keeps the scan state the backends share:
 * the service filter set by beginScan and the peripherals already reported, so each device is
 * announced once per scan, or once more when its name appears.
 */
#include "platform/ble/CentralManager.h"

#include "platform/ble/Peripheral.h"
#include "platform/ble/QtCentralManager.h"
#include "platform/ble/SimulatedCentralManager.h"
#include "platform/foundation/Config.h"
#include "platform/foundation/Log.h"

#include <QStringList>

namespace platform {

QString CentralManager::configuredBackend() {
  // Trimmed and lowercased, so " Simulated " reads as "simulated"; any other value falls back to
  // bluez with a warning.
  const QString backend = Config::value("ble.backend", "bluez").trimmed().toLower();
  if (backend == "simulated" || backend == "bluez") return backend;
  qCWarning(lcBle).noquote() << QString("unknown Bluetooth backend \"%1\", using bluez").arg(backend);
  return "bluez";
}

CentralManager* CentralManager::create(QObject* parent) {
  if (configuredBackend() == "simulated") return new SimulatedCentralManager(parent);
  return new QtCentralManager(parent);
}

bool CentralManager::beginScan(const QList<QBluetoothUuid>& serviceUuids) {
  if (state() != PoweredOn) {
    qCWarning(lcBle) << "scan ignored: Bluetooth is not powered on";
    return false;
  }
  m_filter = serviceUuids;
  // Clearing the reported set lets every peripheral be announced again in the new scan.
  m_reported.clear();
  return true;
}

bool CentralManager::advertisesScannedService(const QList<QBluetoothUuid>& advertised) const {
  // An empty filter accepts every advertisement.
  if (m_filter.isEmpty()) return true;
  for (const QBluetoothUuid& u : advertised) {
    if (m_filter.contains(u)) return true;
  }
  return false;
}

bool CentralManager::wasReported(const QString& identifier, const QString& name) const {
  const auto it = m_reported.constFind(identifier);
  // True when the peripheral was seen before and either had a name then or offers none now, so a
  // device first seen unnamed is reported again when it shows a name.
  return it != m_reported.constEnd() && (*it || name.isNull());
}

void CentralManager::reportDiscovery(Peripheral* peripheral, const QList<QBluetoothUuid>& advertised, int rssi) {
  // Records whether a name was known, which is what lets wasReported allow that one later report.
  m_reported.insert(peripheral->identifier(), !peripheral->name().isNull());
  QStringList services;
  for (const QBluetoothUuid& u : advertised) services << u.toString(QUuid::WithoutBraces);
  QVariantMap adv;
  if (!peripheral->name().isNull()) adv.insert(kAdvLocalName, peripheral->name());
  adv.insert(kAdvServiceUuids, services);
  emit didDiscoverPeripheral(peripheral, adv, rssi);
}

}  // namespace platform
