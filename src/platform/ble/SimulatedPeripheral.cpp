/*
 * Gives the app-side view of one simulated device for SimulatedCentralManager. GATT calls are
 * answered after the device latency through later(), which drops a step whose connection ended or
 * was replaced in the meantime. m_connection counts links and m_attempt counts connect attempts.
 * markConnected and markDisconnected bump these counters and clear subscriptions, so callbacks
 * scheduled for an earlier link or attempt do nothing. Writes reach the device at once.
 * Notifications reach only subscribed characteristics and surface as didUpdateValue on the
 * matching discovered characteristic.
 */
#include "platform/ble/SimulatedPeripheral.h"

#include "platform/ble/GattCharacteristic.h"
#include "platform/ble/GattService.h"
#include "platform/ble/SimulatedCentralManager.h"
#include "platform/ble/SimulatedDevice.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Scheduler.h"

namespace platform {

SimulatedPeripheral::SimulatedPeripheral(SimulatedDevice* device, SimulatedCentralManager* central)
    : Peripheral(device->id(), central), m_device(device), m_central(central) {
  refreshName();
}

void SimulatedPeripheral::refreshName() {
  if (m_device) setName(m_device->name());
}

int SimulatedPeripheral::latency() const { return m_device ? m_device->latencyMs() : 0; }

void SimulatedPeripheral::later(std::function<void()> step) {
  // Example: with latency 15, a disconnect at 10 ms bumps m_connection, so the step is skipped
  // even if a new link is up by 15 ms.
  const quint64 connection = m_connection;
  Scheduler::instance().after(latency(), [this, connection, step = std::move(step)] {
    if (connection != m_connection || state() != State::Connected) return;
    step();
  }, this);
}

quint64 SimulatedPeripheral::beginConnecting() {
  setState(State::Connecting);
  // The central reads this number back through attempt() to recognise callbacks of this attempt.
  return ++m_attempt;
}

void SimulatedPeripheral::markConnected() {
  ++m_connection;
  // A new link starts with every notification switched off.
  m_subscribed.clear();
  setState(State::Connected);
  if (m_device) m_device->attach(this);
}

void SimulatedPeripheral::markDisconnected() {
  // Read before the state changes. Only a peripheral that was linked detaches, since one that was
  // still Connecting never attached.
  const bool wasLinked = state() == State::Connected || state() == State::Disconnecting;
  ++m_connection;
  ++m_attempt;
  m_subscribed.clear();
  setState(State::Disconnected);
  clearServices();
  if (wasLinked && m_device) m_device->detach(this);
}

void SimulatedPeripheral::dropConnection(const QString& error) {
  // Only live links drop; the central reports the error on a later turn.
  if (state() != State::Connected) return;
  markDisconnected();
  m_central->reportDisconnect(this, error);
}

bool SimulatedPeripheral::owns(GattCharacteristic* characteristic) const {
  // The characteristic's service must still be in this peripheral's list, so characteristics from
  // a cleared earlier connection are refused.
  return characteristic && characteristic->service() && characteristic->service()->peripheral() == this &&
         services().contains(characteristic->service());
}

void SimulatedPeripheral::discoverServices(const QList<QBluetoothUuid>& serviceUuids) {
  if (state() != State::Connected) return;
  later([this, serviceUuids] {
    if (!m_device) return;
    // Uses up one of the device's scripted discovery failures.
    if (m_device->takeServiceDiscoveryError()) {
      emit didDiscoverServices(QStringLiteral("Unknown ATT error."));
      return;
    }
    QList<QBluetoothUuid> available;
    for (const SimulatedDevice::ServiceLayout& s : m_device->gatt()) available << s.uuid;
    // Passes the device's full service order together with the requested filter.
    addDiscoveredServices(available, serviceUuids);
    emit didDiscoverServices(QString());
  });
}

void SimulatedPeripheral::discoverCharacteristics(GattService* service) {
  if (state() != State::Connected || !service || !services().contains(service)) return;
  QPointer<GattService> guard(service);
  later([this, guard] {
    if (!guard || !m_device) return;
    if (m_device->characteristicDiscoveryFails(guard->uuid())) {
      emit didDiscoverCharacteristics(guard, QStringLiteral("Unknown ATT error."));
      return;
    }
    // Cleared first, so discovering the same service again does not duplicate its characteristics.
    guard->clearCharacteristics();
    for (const SimulatedDevice::ServiceLayout& s : m_device->gatt()) {
      if (s.uuid != guard->uuid()) continue;
      for (const QBluetoothUuid& c : s.characteristics) guard->addCharacteristic(c);
    }
    emit didDiscoverCharacteristics(guard, QString());
  });
}

void SimulatedPeripheral::writeValue(const QByteArray& data, GattCharacteristic* characteristic, WriteType type) {
  if (state() != State::Connected || !owns(characteristic) || !m_device) {
    qCDebug(lcBle) << "simulated write ignored: not connected or unknown characteristic";
    return;
  }
  // The device receives the bytes immediately. Only a WithResponse write gets didWriteValue, and
  // that arrives after the latency.
  m_device->receiveWrite(characteristic->uuid(), data);
  if (type == WriteType::WithResponse) {
    QPointer<GattCharacteristic> guard(characteristic);
    later([this, guard] {
      if (guard) emit didWriteValue(guard, QString());
    });
  }
}

void SimulatedPeripheral::readValue(GattCharacteristic* characteristic) {
  if (state() != State::Connected || !owns(characteristic)) return;
  QPointer<GattCharacteristic> guard(characteristic);
  later([this, guard] {
    if (!guard || !m_device) return;
    guard->setValue(m_device->valueOf(guard->uuid()));
    emit didUpdateValue(guard, QString());
  });
}

void SimulatedPeripheral::setNotifyValue(bool enabled, GattCharacteristic* characteristic) {
  if (state() != State::Connected || !owns(characteristic)) return;
  // The configuration write goes out ahead of any later write, so the device knows at once.
  if (enabled) {
    m_subscribed.insert(characteristic->uuid());
  } else {
    m_subscribed.remove(characteristic->uuid());
  }
  QPointer<GattCharacteristic> guard(characteristic);
  // The characteristic's notifying flag and the signal only change after the latency, although the
  // subscription above is already active.
  later([this, guard, enabled] {
    if (!guard) return;
    guard->setNotifying(enabled);
    emit didUpdateNotificationState(guard, QString());
  });
}

bool SimulatedPeripheral::deliverNotification(const QBluetoothUuid& characteristic, const QByteArray& value,
                                              const QString& error) {
  // Returning true lets the device mark the frame delivered, even if no discovered characteristic
  // matches later.
  if (state() != State::Connected || !m_subscribed.contains(characteristic)) return false;
  later([this, characteristic, value, error] {
    // The value lands on the first discovered characteristic with this uuid, searched across all
    // services.
    for (GattService* s : services()) {
      for (GattCharacteristic* c : s->characteristics()) {
        if (c->uuid() != characteristic) continue;
        c->setValue(value);
        emit didUpdateValue(c, error);
        return;
      }
    }
  });
  return true;
}

}  // namespace platform
