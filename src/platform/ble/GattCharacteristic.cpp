/*
 * A characteristic's QObject parent is its service, so service() just casts the parent back.
 */
#include "platform/ble/GattCharacteristic.h"

#include "platform/ble/GattService.h"

namespace platform {

GattCharacteristic::GattCharacteristic(const QBluetoothUuid& uuid, GattService* service)
    : QObject(service), m_uuid(uuid) {}

GattService* GattCharacteristic::service() const { return static_cast<GattService*>(parent()); }

}  // namespace platform
