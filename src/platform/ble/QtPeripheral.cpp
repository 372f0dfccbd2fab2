/*
 * Drives one device through a QLowEnergyController and mirrors QtBluetooth's service and
 * characteristic objects as the platform's GattService and GattCharacteristic. The controller is
 * made on the first connect and its signals move the state, with the central relaying connect,
 * failure and disconnect. Each GattService is paired with one QLowEnergyService in m_qtServices,
 * and characteristics are matched by position, the n-th platform one standing for the n-th Qt one.
 * Detail discovery runs one service at a time through a queue, and reads, writes and notification
 * switches wait until that queue is empty. A disconnect clears every pairing, queue and pending
 * request.
 */
#include "platform/ble/QtPeripheral.h"

#include "platform/ble/GattCharacteristic.h"
#include "platform/ble/GattService.h"
#include "platform/ble/QtCentralManager.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Scheduler.h"

#include <QLowEnergyController>
#include <QLowEnergyDescriptor>
#include <QMetaEnum>

#include <utility>

namespace platform {

namespace {
// Turns a Qt enum value into its key name, used as error text when QtBluetooth gives none.
template <typename E>
QString enumText(E value) {
  return QString::fromLatin1(QMetaEnum::fromType<E>().valueToKey(int(value)));
}
}  // namespace

// Parented to the central, so the central owns it.
QtPeripheral::QtPeripheral(const QBluetoothDeviceInfo& info, const QString& identifier, QtCentralManager* central)
    : Peripheral(identifier, central), m_central(central) {
  updateInfo(info);
}

QString QtPeripheral::advertisedName(const QBluetoothDeviceInfo& info) {
  const QString name = info.name();
  if (name.isEmpty()) return QString();
  // A nameless device may be listed under its address with dashes, for example 11:22:33:44:55:66
  // named 11-22-33-44-55-66; such a name counts as none.
  if (!info.address().isNull() && name == info.address().toString().replace(':', '-')) return QString();
  return name;
}

void QtPeripheral::updateInfo(const QBluetoothDeviceInfo& info) {
  m_info = info;
  setName(advertisedName(info));
}

void QtPeripheral::connectToDevice() {
  // Already connecting or connected: nothing to do.
  if (state() == State::Connected || state() == State::Connecting) return;
  if (state() == State::Disconnecting) {
    // QtBluetooth ignores a connect unless the controller is unconnected.
    m_connectAfterClose = true;
    return;
  }
  // The controller is made once, from the info held at the first connect, and reused for every
  // reconnect.
  if (!m_controller) {
    m_controller = QLowEnergyController::createCentral(m_info, this);
    connect(m_controller, &QLowEnergyController::connected, this, &QtPeripheral::controllerConnected);
    connect(m_controller, &QLowEnergyController::disconnected, this, &QtPeripheral::controllerDisconnected);
    connect(m_controller, &QLowEnergyController::errorOccurred, this, &QtPeripheral::controllerError);
    // servicesDiscovered ignores this signal unless a discovery was asked for while connected.
    connect(m_controller, &QLowEnergyController::discoveryFinished, this, &QtPeripheral::servicesDiscovered);
  }
  setState(State::Connecting);
  m_controller->connectToDevice();
}

void QtPeripheral::disconnectFromDevice() {
  m_connectAfterClose = false;
  // Cleared first, so a cancel also drops a reconnect queued during Disconnecting.
  if (!m_controller) return;
  // Cancelling an attempt goes straight to Disconnected, so the later disconnected signal reports
  // nothing; a live link passes through Disconnecting and later reports a disconnect with an empty
  // error.
  if (state() == State::Connecting) {
    setState(State::Disconnected);
    m_controller->disconnectFromDevice();
  } else if (state() == State::Connected) {
    setState(State::Disconnecting);
    m_controller->disconnectFromDevice();
  }
}

void QtPeripheral::controllerConnected() {
  // A connected signal that arrives after the attempt was cancelled is ignored.
  if (state() != State::Connecting) return;
  setState(State::Connected);
  m_central->reportConnected(this);
}

void QtPeripheral::controllerDisconnected() {
  // The earlier state picks the report: from Connected a lost link with an error text, from
  // Disconnecting a requested close with no error, otherwise none, since controllerError has
  // already reported a failed attempt and set Disconnected.
  const State before = state();
  setState(State::Disconnected);
  forgetServices();
  if (before == State::Connected) {
    m_central->reportDisconnected(this, QStringLiteral("The connection ended."));
  } else if (before == State::Disconnecting) {
    m_central->reportDisconnected(this, QString());
  }
  if (m_connectAfterClose) {
    m_connectAfterClose = false;
    // Next turn: the controller finishes its own close after this signal.
    Scheduler::instance().post([this] {
      // Goes through the central again so its power and ownership checks apply; skipped if a
      // connection was started meanwhile.
      if (state() == State::Disconnected) m_central->connectPeripheral(this);
    }, this);
  }
}

void QtPeripheral::controllerError() {
  // Qt's text when it has one, otherwise the error code's name.
  const QString error = m_controller->errorString().isEmpty() ? enumText(m_controller->error())
                                                             : m_controller->errorString();
  // An error while connecting fails the attempt; during service discovery it answers that request;
  // otherwise it is only logged.
  if (state() == State::Connecting) {
    setState(State::Disconnected);
    m_central->reportFailed(this, error);
  } else if (m_discoveringServices) {
    m_discoveringServices = false;
    emit didDiscoverServices(error);
  } else {
    qCWarning(lcBle).noquote() << "Bluetooth link error:" << error;
  }
}

void QtPeripheral::forgetServices() {
  // QPointer skips service objects already gone; the rest are deleted later rather than at once.
  for (const QPointer<QLowEnergyService>& qs : std::as_const(m_qtServices)) {
    if (qs) qs->deleteLater();
  }
  m_qtServices.clear();
  m_discoveringServices = false;
  m_discoveringCharacteristics.clear();
  m_detailQueue.clear();
  m_detailing = nullptr;
  m_afterDetails.clear();
  // clearServices keeps the GattService objects but empties services(), so pointers callers hold
  // survive a reconnect.
  clearServices();
}

void QtPeripheral::discoverServices(const QList<QBluetoothUuid>& serviceUuids) {
  if (state() != State::Connected) return;
  // Kept for servicesDiscovered; a second call before the answer replaces the list, and one answer
  // serves both calls.
  m_requestedServices = serviceUuids;
  m_discoveringServices = true;
  // If the controller already holds the services from this link, the answer is posted from them,
  // so it still comes after the call returns; if a discovery is running, its discoveryFinished
  // answers.
  if (m_controller->state() == QLowEnergyController::DiscoveredState) {
    Scheduler::instance().post([this] { servicesDiscovered(); }, this);
  } else if (m_controller->state() != QLowEnergyController::DiscoveringState) {
    m_controller->discoverServices();
  }
}

void QtPeripheral::servicesDiscovered() {
  if (!m_discoveringServices || state() != State::Connected) return;
  m_discoveringServices = false;
  // Services found earlier stay, so a later, narrower request only adds.
  addDiscoveredServices(m_controller->services(), m_requestedServices);
  emit didDiscoverServices(QString());
}

void QtPeripheral::wireService(QLowEnergyService* qs, GattService* service) {
  // The guard turns every handler into a no-op once the GattService is deleted.
  QPointer<GattService> guard(service);
  connect(qs, &QLowEnergyService::stateChanged, this, [this, qs, guard](QLowEnergyService::ServiceState s) {
    // Reaching the discovered state fills the characteristics and frees the detail queue for the
    // next service.
    if (!guard || s != QLowEnergyService::RemoteServiceDiscovered) return;
    characteristicsReady(qs, guard);
    detailsEnded(guard);
  });
  connect(qs, &QLowEnergyService::errorOccurred, this, [this, guard](QLowEnergyService::ServiceError e) {
    if (!guard) return;
    const QString error = enumText(e);
    detailsEnded(guard);
    // The error answers a pending discoverCharacteristics when there is one; otherwise it is only
    // logged.
    if (m_discoveringCharacteristics.remove(guard)) {
      emit didDiscoverCharacteristics(guard, error);
    } else {
      qCWarning(lcBle).noquote() << "Bluetooth service error:" << error;
    }
  });
  // Notifications and reads both land here, so didUpdateValue serves both.
  auto valueArrived = [this, guard](const QLowEnergyCharacteristic& c, const QByteArray& value) {
    if (!guard) return;
    if (GattCharacteristic* gc = gattCharacteristicOf(guard, c)) {
      gc->setValue(value);
      emit didUpdateValue(gc, QString());
    }
  };
  connect(qs, &QLowEnergyService::characteristicChanged, this, valueArrived);
  connect(qs, &QLowEnergyService::characteristicRead, this, valueArrived);
  connect(qs, &QLowEnergyService::characteristicWritten, this,
          [this, guard](const QLowEnergyCharacteristic& c, const QByteArray&) {
            if (!guard) return;
            if (GattCharacteristic* gc = gattCharacteristicOf(guard, c)) emit didWriteValue(gc, QString());
          });
  connect(qs, &QLowEnergyService::descriptorWritten, this,
          [this, qs, guard](const QLowEnergyDescriptor& d, const QByteArray& value) {
            // Only the client characteristic configuration descriptor carries notification state;
            // it is traced back to its characteristic by comparing descriptors, and any written
            // value other than the disable value counts as notifying.
            if (!guard || d.type() != QBluetoothUuid::DescriptorType::ClientCharacteristicConfiguration) return;
            for (const QLowEnergyCharacteristic& c : qs->characteristics()) {
              if (c.clientCharacteristicConfiguration() != d) continue;
              if (GattCharacteristic* gc = gattCharacteristicOf(guard, c)) {
                gc->setNotifying(value != QLowEnergyCharacteristic::CCCDDisable);
                emit didUpdateNotificationState(gc, QString());
              }
            }
          });
}

void QtPeripheral::characteristicsReady(QLowEnergyService* qs, GattService* service) {
  // Reached from a fresh detail discovery and for an already discovered service; the objects are
  // rebuilt each time in Qt's order, so the positional lookups below line up.
  m_discoveringCharacteristics.remove(service);
  service->clearCharacteristics();
  for (const QLowEnergyCharacteristic& c : qs->characteristics()) service->addCharacteristic(c.uuid());
  emit didDiscoverCharacteristics(service, QString());
}

void QtPeripheral::discoverCharacteristics(GattService* service) {
  // Only a service from the current services() of a connected link is accepted.
  if (state() != State::Connected || !service || !services().contains(service)) return;
  QLowEnergyService* qs = m_qtServices.value(service);
  if (!qs) {
    // A null service object means the controller does not know the UUID; the failure is posted so
    // it comes after the call returns, and dropped if the service is deleted meanwhile.
    qs = m_controller->createServiceObject(service->uuid(), this);
    if (!qs) {
      QPointer<GattService> guard(service);
      Scheduler::instance().post([this, guard] {
        if (guard) emit didDiscoverCharacteristics(guard, QStringLiteral("service not found"));
      }, this);
      return;
    }
    m_qtServices.insert(service, qs);
    wireService(qs, service);
  }
  // Marked pending, so an errorOccurred on the service answers it.
  m_discoveringCharacteristics.insert(service);
  // Already detailed: answered next turn from Qt's list. Still bare: queued. While details are
  // being discovered, the stateChanged handler answers.
  if (qs->state() == QLowEnergyService::RemoteServiceDiscovered) {
    QPointer<GattService> guard(service);
    QPointer<QLowEnergyService> qguard(qs);
    Scheduler::instance().post([this, guard, qguard] {
      if (guard && qguard) characteristicsReady(qguard, guard);
    }, this);
  } else if (qs->state() == QLowEnergyService::RemoteService) {
    queueDetails(service);
  }
}

void QtPeripheral::queueDetails(GattService* service) {
  // A service being detailed or already waiting is not queued twice; the queue starts only when
  // idle.
  if (m_detailing == service || m_detailQueue.contains(service)) return;
  m_detailQueue.append(service);
  if (!m_detailing) nextDetails();
}

void QtPeripheral::detailsEnded(GattService* service) {
  // Nothing happens for a service not in progress, such as one answered from details already
  // present.
  if (m_detailing != service) return;
  m_detailing = nullptr;
  // The next one an event-loop turn later, once QtBluetooth has settled the last one.
  Scheduler::instance().post([this] { nextDetails(); }, this);
}

void QtPeripheral::nextDetails() {
  // Runs only when idle and connected; a disconnect has already emptied the queue through
  // forgetServices.
  if (m_detailing || state() != State::Connected) return;
  while (!m_detailQueue.isEmpty()) {
    // Entries whose service was deleted, or whose Qt service has left the bare state meanwhile,
    // are skipped.
    QPointer<GattService> service = m_detailQueue.takeFirst();
    QLowEnergyService* qs = service ? m_qtServices.value(service) : nullptr;
    if (!qs || qs->state() != QLowEnergyService::RemoteService) continue;
    m_detailing = service;
    qs->discoverDetails();
    return;
  }
  // With the queue empty, the waiting requests run in order; the list is taken out first so that a
  // request queued while they run goes into a fresh list.
  const QList<std::function<void()>> waiting = std::exchange(m_afterDetails, {});
  for (const auto& request : waiting) request();
}

void QtPeripheral::whenDetailsDone(std::function<void()> request) {
  // Runs at once only when nothing is detailing, queued or already waiting, so a request never
  // overtakes an earlier one.
  if (!m_detailing && m_detailQueue.isEmpty() && m_afterDetails.isEmpty()) {
    request();
  } else {
    m_afterDetails.append(std::move(request));
  }
}

QLowEnergyService* QtPeripheral::qtServiceOf(GattCharacteristic* characteristic) const {
  if (!characteristic || !characteristic->service()) return nullptr;
  return m_qtServices.value(characteristic->service());
}

QLowEnergyCharacteristic QtPeripheral::qtCharacteristicOf(GattCharacteristic* characteristic) const {
  QLowEnergyService* qs = qtServiceOf(characteristic);
  if (!qs) return {};
  // Matched by position: the platform characteristic at index 2 of its service maps to Qt's third
  // characteristic; an index outside Qt's list gives an invalid characteristic.
  const int index = characteristic->service()->characteristics().indexOf(characteristic);
  const QList<QLowEnergyCharacteristic> all = qs->characteristics();
  if (index < 0 || index >= all.size()) return {};
  return all[index];
}

GattCharacteristic* QtPeripheral::gattCharacteristicOf(GattService* service, const QLowEnergyCharacteristic& c) const {
  QLowEnergyService* qs = m_qtServices.value(service);
  if (!qs) return nullptr;
  const QList<QLowEnergyCharacteristic> all = qs->characteristics();
  const QList<GattCharacteristic*> ours = service->characteristics();
  // The inverse lookup: the first Qt characteristic equal to c gives the platform one at the same
  // index; stopping at the shorter list keeps a mismatched pairing inside both lists.
  for (int i = 0; i < all.size() && i < ours.size(); ++i) {
    if (all[i] == c) return ours[i];
  }
  return nullptr;
}

void QtPeripheral::writeValue(const QByteArray& data, GattCharacteristic* characteristic, WriteType type) {
  // Checked now so an invalid request is dropped at once, and again when it runs, since the link
  // or the characteristic may be gone by then.
  if (state() != State::Connected || !qtCharacteristicOf(characteristic).isValid()) return;
  QPointer<GattCharacteristic> guard(characteristic);
  whenDetailsDone([this, guard, data, type] {
    const QLowEnergyCharacteristic c = qtCharacteristicOf(guard);
    if (!guard || state() != State::Connected || !c.isValid()) return;
    qtServiceOf(guard)->writeCharacteristic(
        c, data, type == WriteType::WithoutResponse ? QLowEnergyService::WriteWithoutResponse
                                                    : QLowEnergyService::WriteWithResponse);
  });
}

void QtPeripheral::readValue(GattCharacteristic* characteristic) {
  if (state() != State::Connected || !qtCharacteristicOf(characteristic).isValid()) return;
  QPointer<GattCharacteristic> guard(characteristic);
  whenDetailsDone([this, guard] {
    const QLowEnergyCharacteristic c = qtCharacteristicOf(guard);
    if (guard && state() == State::Connected && c.isValid()) qtServiceOf(guard)->readCharacteristic(c);
  });
}

void QtPeripheral::setNotifyValue(bool enabled, GattCharacteristic* characteristic) {
  if (state() != State::Connected || !qtCharacteristicOf(characteristic).isValid()) return;
  QPointer<GattCharacteristic> guard(characteristic);
  whenDetailsDone([this, guard, enabled] { switchNotifications(enabled, guard); });
}

void QtPeripheral::switchNotifications(bool enabled, GattCharacteristic* characteristic) {
  // Either lookup may fail by the time the queued request runs.
  if (!characteristic || state() != State::Connected) return;
  const QLowEnergyCharacteristic c = qtCharacteristicOf(characteristic);
  if (!c.isValid()) return;
  const QLowEnergyDescriptor cccd = c.clientCharacteristicConfiguration();
  // Without this descriptor the characteristic cannot notify; the failure is posted so it comes
  // after the call returns.
  if (!cccd.isValid()) {
    QPointer<GattCharacteristic> guard(characteristic);
    Scheduler::instance().post([this, guard] {
      if (guard) emit didUpdateNotificationState(guard, QStringLiteral("the characteristic cannot notify"));
    }, this);
    return;
  }
  // The answer comes back through the descriptorWritten handler set up in wireService.
  qtServiceOf(characteristic)->writeDescriptor(
      cccd, enabled ? QLowEnergyCharacteristic::CCCDEnableNotification : QLowEnergyCharacteristic::CCCDDisable);
}

}  // namespace platform
