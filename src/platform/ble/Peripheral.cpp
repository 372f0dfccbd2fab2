/*
 * Keeps every service object ever made for a UUID, reused across discoveries, apart from the
 * subset discovered on the current connection.
 */
#include "platform/ble/Peripheral.h"

#include "platform/ble/GattService.h"

namespace platform {

Peripheral::Peripheral(const QString& identifier, QObject* parent)
    : QObject(parent), m_identifier(identifier) {}

GattService* Peripheral::serviceFor(const QBluetoothUuid& uuid) {
  for (GattService* s : std::as_const(m_known)) {
    if (s->uuid() == uuid) return s;
  }
  auto* s = new GattService(uuid, this);
  m_known.append(s);
  return s;
}

void Peripheral::addDiscoveredServices(const QList<QBluetoothUuid>& available,
                                       const QList<QBluetoothUuid>& requested) {
  for (const QBluetoothUuid& uuid : available) {
    // An empty request takes every service; otherwise any UUID not asked for is skipped.
    if (!requested.isEmpty() && !requested.contains(uuid)) continue;
    GattService* service = serviceFor(uuid);
    if (!m_services.contains(service)) m_services.append(service);
  }
}

void Peripheral::clearServices() {
  // The service objects survive; only their characteristics are dropped.
  for (GattService* s : std::as_const(m_known)) s->clearCharacteristics();
  m_services.clear();
}

}  // namespace platform
