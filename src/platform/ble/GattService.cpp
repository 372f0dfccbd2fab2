#include "platform/ble/GattService.h"

#include "platform/ble/GattCharacteristic.h"
#include "platform/ble/Peripheral.h"

namespace platform {

GattService::GattService(const QBluetoothUuid& uuid, Peripheral* peripheral)
    : QObject(peripheral), m_uuid(uuid) {}

Peripheral* GattService::peripheral() const { return static_cast<Peripheral*>(parent()); }

GattCharacteristic* GattService::addCharacteristic(const QBluetoothUuid& uuid) {
  auto* c = new GattCharacteristic(uuid, this);
  m_characteristics.append(c);
  return c;
}

void GattService::clearCharacteristics() {
  // Deleted later: a caller may still be inside a callback that handed out these pointers.
  for (GattCharacteristic* c : std::as_const(m_characteristics)) c->deleteLater();
  m_characteristics.clear();
}

}  // namespace platform
