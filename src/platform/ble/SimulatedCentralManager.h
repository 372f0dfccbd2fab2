#pragma once

#include "platform/ble/CentralManager.h"

#include <QHash>
#include <QPointer>
#include <QSet>

namespace platform {

class SimulatedDevice;
class SimulatedPeripheral;

// A central of the simulated world (SimulatedWorld). It reports the world's Bluetooth state
// shortly after it is made (a posted task), hears the devices in range that advertise one of
// the scanned services, and connects to them as each device's script says.
class SimulatedCentralManager : public CentralManager {
  Q_OBJECT
public:
  explicit SimulatedCentralManager(QObject* parent);

  void scanForPeripherals(const QList<QBluetoothUuid>& serviceUuids) override;
  void stopScan() override;
  void connectPeripheral(Peripheral* peripheral) override;
  void cancelPeripheralConnection(Peripheral* peripheral) override;

  // The peripheral object this central uses for a device (made on first use).
  SimulatedPeripheral* peripheralFor(SimulatedDevice* device);
  // Device side: a connection ended without the app asking.
  void reportDisconnect(SimulatedPeripheral* peripheral, const QString& error);

private:
  void applyState(int state);
  void deviceAvailable(SimulatedDevice* device);
  void scheduleAdvertisement(SimulatedDevice* device);
  void attemptConnection(SimulatedPeripheral* peripheral);

  QHash<QString, SimulatedPeripheral*> m_peripherals;
  quint64 m_scanRound = 0;
  QList<QPointer<SimulatedPeripheral>> m_waitingForRange;
  QSet<SimulatedPeripheral*> m_connectAfterClose;
};

}  // namespace platform
