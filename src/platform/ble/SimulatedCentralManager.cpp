/*
 * Drives the simulated centrals from SimulatedWorld. State changes arrive as posted tasks, a scan
 * schedules one delayed advertisement per device, and a connect follows each device's
 * ConnectBehaviour after its latency. m_scanRound goes up on every scan start, scan stop and power
 * loss, so advertisement callbacks left over from an older round do nothing. Each peripheral's
 * attempt counter does the same for connection callbacks. Peripherals are kept by device id. A
 * connect to an absent device waits in m_waitingForRange until deviceAvailable, and a connect
 * asked for while disconnecting waits in m_connectAfterClose.
 */
#include "platform/ble/SimulatedCentralManager.h"

#include "platform/ble/SimulatedDevice.h"
#include "platform/ble/SimulatedPeripheral.h"
#include "platform/ble/SimulatedWorld.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Scheduler.h"

namespace platform {

SimulatedCentralManager::SimulatedCentralManager(QObject* parent) : CentralManager(parent) {
  auto& world = SimulatedWorld::instance();
  // Posting defers applyState to a later event-loop turn instead of running it inside the world's
  // emit.
  connect(&world, &SimulatedWorld::centralStateChanged, this,
          [this](int s) { Scheduler::instance().post([this, s] { applyState(s); }, this); });
  connect(&world, &SimulatedWorld::deviceAvailable, this, &SimulatedCentralManager::deviceAvailable);
  // Like the phone's central, the first state arrives after creation, not during it.
  Scheduler::instance().post([this] { applyState(SimulatedWorld::instance().centralState()); }, this);
}

void SimulatedCentralManager::applyState(int s) {
  // Repeated states are ignored, so the cleanup and didUpdateState happen once per real change.
  if (s == state()) return;
  setState(s);
  // Leaving PoweredOn ends the scan, invalidates pending advertisements and forgets every queued
  // connect. Connected peripherals are dropped with an error that is reported later. Connecting
  // ones are only marked disconnected, and no connect failure is emitted for them here.
  if (s != PoweredOn) {
    setScanning(false);
    ++m_scanRound;
    m_waitingForRange.clear();
    m_connectAfterClose.clear();
    for (SimulatedPeripheral* p : std::as_const(m_peripherals)) {
      if (p->state() == Peripheral::State::Connected) {
        p->dropConnection(QStringLiteral("Bluetooth is powered off."));
      } else if (p->state() == Peripheral::State::Connecting) {
        p->markDisconnected();
      }
    }
  }
  emit didUpdateState(s);
}

SimulatedPeripheral* SimulatedCentralManager::peripheralFor(SimulatedDevice* device) {
  // Indexing the hash by reference inserts a null entry on first lookup, which the next line
  // fills, so there is one object per id.
  SimulatedPeripheral*& p = m_peripherals[device->id()];
  if (!p) {
    p = new SimulatedPeripheral(device, this);
  } else if (p->device() != device) {
    p->setDevice(device);  // a device taken out of the world and put back under the same id
  }
  return p;
}

void SimulatedCentralManager::scanForPeripherals(const QList<QBluetoothUuid>& serviceUuids) {
  if (!beginScan(serviceUuids)) return;
  ++m_scanRound;
  setScanning(true);
  for (SimulatedDevice* d : SimulatedWorld::instance().devices()) scheduleAdvertisement(d);
}

void SimulatedCentralManager::stopScan() {
  setScanning(false);
  ++m_scanRound;
}

void SimulatedCentralManager::scheduleAdvertisement(SimulatedDevice* device) {
  // Connected devices stop advertising until their link ends.
  if (!isScanning() || !device->isInRange() || device->isConnected()) return;
  if (wasReported(device->id(), device->name()) || !advertisesScannedService(device->advertisedServices())) return;
  const quint64 round = m_scanRound;
  QPointer<SimulatedDevice> guard(device);
  // Returns whether a report was made. A nameless report (withName false) counts as a different
  // report from a named one in wasReported, so a device can be heard twice, first without and then
  // with its name.
  auto heard = [this, round, guard](bool withName) {
    if (!guard || round != m_scanRound || !isScanning()) return false;
    const QString name = withName ? guard->name() : QString();
    if (!guard->isInRange() || guard->isConnected() || wasReported(guard->id(), name)) return false;
    if (!SimulatedWorld::instance().devices().contains(guard.data())) return false;
    SimulatedPeripheral* p = peripheralFor(guard);
    if (withName) {
      p->refreshName();
    } else {
      p->forgetName();
    }
    reportDiscovery(p, guard->advertisedServices(), guard->rssi());
    return true;
  };
  // Example: with advertisingDelayMs 100, scanResponseDelayMs 250 and the name in the scan
  // response, a nameless discovery is reported at 100 ms and the named one at 350 ms. Without a
  // scan response, one named report comes at 100 ms.
  Scheduler::instance().after(device->advertisingDelayMs(), [this, guard, heard] {
    if (!guard) return;
    if (!guard->nameInScanResponse()) {
      heard(true);
    } else if (heard(false)) {
      Scheduler::instance().after(guard->scanResponseDelayMs(), [heard] { heard(true); }, this);
    }
  }, this);
}

void SimulatedCentralManager::deviceAvailable(SimulatedDevice* device) {
  scheduleAdvertisement(device);
  // Iterates over a copy because attemptConnection may append the peripheral back to
  // m_waitingForRange.
  const auto waiting = m_waitingForRange;
  for (const QPointer<SimulatedPeripheral>& p : waiting) {
    if (p && p->identifier() == device->id()) {
      p->setDevice(device);  // the same id may have been put back as a new device
      m_waitingForRange.removeAll(p);
      attemptConnection(p);
    }
  }
}

void SimulatedCentralManager::connectPeripheral(Peripheral* peripheral) {
  auto* p = qobject_cast<SimulatedPeripheral*>(peripheral);
  // Only peripherals that this central made and still holds under their id are accepted.
  if (!p || m_peripherals.value(p->identifier()) != p) return;
  if (state() != PoweredOn) {
    qCWarning(lcBle) << "connect ignored: Bluetooth is not powered on";
    return;
  }
  if (p->state() == Peripheral::State::Connected || p->state() == Peripheral::State::Connecting) return;
  if (p->state() == Peripheral::State::Disconnecting) {
    m_connectAfterClose.insert(p);  // carried out once the close is done
    return;
  }
  p->beginConnecting();
  attemptConnection(p);
}

void SimulatedCentralManager::attemptConnection(SimulatedPeripheral* p) {
  SimulatedDevice* device = p->device();
  if (!device || !device->isInRange() || !SimulatedWorld::instance().devices().contains(device)) {
    // The peripheral stays Connecting until deviceAvailable retries it or a cancel removes it.
    m_waitingForRange.append(p);  // a connect request never times out; it waits for the device
    return;
  }
  // A cancel or disconnect bumps the attempt through markDisconnected, so the delayed callback
  // sees a mismatch and does nothing.
  const quint64 attempt = p->attempt();
  QPointer<SimulatedPeripheral> guard(p);
  switch (device->connectBehaviour()) {
    case SimulatedDevice::ConnectBehaviour::Accept:
      Scheduler::instance().after(device->latencyMs(), [this, guard, attempt] {
        if (!guard || guard->attempt() != attempt || guard->state() != Peripheral::State::Connecting) return;
        SimulatedDevice* d = guard->device();
        // The device may have left range during the latency. The connect is then queued again and
        // stays Connecting.
        if (!d || !d->isInRange()) {
          m_waitingForRange.append(guard);
          return;
        }
        guard->markConnected();
        emit didConnectPeripheral(guard);
      }, this);
      break;
    case SimulatedDevice::ConnectBehaviour::Fail:
      Scheduler::instance().after(device->latencyMs(), [this, guard, attempt] {
        if (!guard || guard->attempt() != attempt || guard->state() != Peripheral::State::Connecting) return;
        guard->markDisconnected();
        emit didFailToConnectPeripheral(guard, QStringLiteral("Peer removed pairing information."));
      }, this);
      break;
    case SimulatedDevice::ConnectBehaviour::Hang:
      break;  // stays connecting until cancelled
  }
}

void SimulatedCentralManager::cancelPeripheralConnection(Peripheral* peripheral) {
  auto* p = qobject_cast<SimulatedPeripheral*>(peripheral);
  if (!p || m_peripherals.value(p->identifier()) != p) return;
  // Both pending queues are cleared first, so a cancel also stops any waiting or deferred connect.
  m_waitingForRange.removeAll(p);
  m_connectAfterClose.remove(p);
  // A connect still in progress ends at once, and this central emits no signal for it.
  if (p->state() == Peripheral::State::Connecting) {
    p->markDisconnected();
    return;
  }
  if (p->state() != Peripheral::State::Connected) return;
  p->markDisconnecting();
  QPointer<SimulatedPeripheral> guard(p);
  Scheduler::instance().after(p->device() ? p->device()->latencyMs() : 0, [this, guard] {
    if (!guard || guard->state() != Peripheral::State::Disconnecting) return;
    guard->markDisconnected();
    emit didDisconnectPeripheral(guard, QString());
    // The guard is checked again because handlers of didDisconnectPeripheral run first and may
    // delete the peripheral.
    if (guard && m_connectAfterClose.remove(guard)) connectPeripheral(guard);
  }, this);
}

void SimulatedCentralManager::reportDisconnect(SimulatedPeripheral* peripheral, const QString& error) {
  QPointer<SimulatedPeripheral> guard(peripheral);
  // Posting makes the disconnect signal arrive after the device-side call that caused it has
  // returned.
  Scheduler::instance().post([this, guard, error] {
    if (guard) emit didDisconnectPeripheral(guard, error);
  }, this);
}

}  // namespace platform
