#include "platform/ble/CentralManager.h"

#include "platform/ble/QtCentralManager.h"
#include "platform/ble/SimulatedCentralManager.h"
#include "platform/foundation/Config.h"
#include "platform/foundation/Log.h"

namespace platform {

QString CentralManager::configuredBackend() {
  const QString backend = Config::value("ble.backend", "bluez").trimmed().toLower();
  if (backend == "simulated" || backend == "bluez") return backend;
  qCWarning(lcBle).noquote() << QString("unknown Bluetooth backend \"%1\", using bluez").arg(backend);
  return "bluez";
}

CentralManager* CentralManager::create(QObject* parent) {
  if (configuredBackend() == "simulated") return new SimulatedCentralManager(parent);
  return new QtCentralManager(parent);
}

}  // namespace platform
