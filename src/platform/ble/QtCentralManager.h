#pragma once

#include "platform/ble/CentralManager.h"

#include <QBluetoothDeviceInfo>
#include <QHash>
#include <QSet>

class QBluetoothDeviceDiscoveryAgent;
class QDBusMessage;
class QBluetoothLocalDevice;

namespace platform {

class QtPeripheral;

// The central over QtBluetooth (BlueZ on Linux): the adapter's power gives the state (no
// adapter or no bluetoothd → 2 unsupported; BlueZ refusing us → 3 unauthorized; off → 4; on →
// 5), followed for the whole run: BlueZ's adapters are watched on the system bus, so an adapter
// plugged in (or a bluetoothd started) later is taken up. A low-energy discovery agent without
// time-out does the scan, filtered here on the advertised service UUIDs, and each peripheral
// drives its own QLowEnergyController.
class QtCentralManager : public CentralManager {
  Q_OBJECT
public:
  explicit QtCentralManager(QObject* parent);
  ~QtCentralManager() override;

  void scanForPeripherals(const QList<QBluetoothUuid>& serviceUuids) override;
  void stopScan() override;
  void connectPeripheral(Peripheral* peripheral) override;
  void cancelPeripheralConnection(Peripheral* peripheral) override;

  // Peripheral side.
  void reportConnected(QtPeripheral* peripheral);
  void reportFailed(QtPeripheral* peripheral, const QString& error);
  void reportDisconnected(QtPeripheral* peripheral, const QString& error);

private slots:
  void bluezObjectsChanged(const QDBusMessage& message);

private:
  void checkAdapters();
  void adaptersChecked(const QDBusMessage& reply);
  int adapterState() const;
  void applyState(int state);
  void deviceSeen(const QBluetoothDeviceInfo& info, bool heard);
  QtPeripheral* peripheralFor(const QBluetoothDeviceInfo& info);
  static QString idOf(const QBluetoothDeviceInfo& info);

  QBluetoothLocalDevice* m_local = nullptr;
  bool m_checking = false;
  bool m_checkAgain = false;
  QBluetoothDeviceDiscoveryAgent* m_agent = nullptr;
  QHash<QString, QtPeripheral*> m_peripherals;
  QSet<QString> m_heard;  // devices heard advertising in this scan
};

}  // namespace platform
