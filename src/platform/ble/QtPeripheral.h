#pragma once

#include "platform/ble/Peripheral.h"

#include <QBluetoothDeviceInfo>
#include <QHash>
#include <QLowEnergyCharacteristic>
#include <QLowEnergyService>
#include <QPointer>
#include <QSet>

class QLowEnergyController;

namespace platform {

class QtCentralManager;

// A remote device over QtBluetooth: one QLowEnergyController for the link, one
// QLowEnergyService per discovered service. The n-th GattCharacteristic of a service stands
// for the n-th characteristic that QtBluetooth lists for it.
class QtPeripheral : public Peripheral {
  Q_OBJECT
public:
  QtPeripheral(const QBluetoothDeviceInfo& info, const QString& identifier, QtCentralManager* central);

  void updateInfo(const QBluetoothDeviceInfo& info);
  void connectToDevice();
  void disconnectFromDevice();

  void discoverServices(const QList<QBluetoothUuid>& serviceUuids) override;
  void discoverCharacteristics(GattService* service) override;
  void writeValue(const QByteArray& data, GattCharacteristic* characteristic, WriteType type) override;
  void readValue(GattCharacteristic* characteristic) override;
  void setNotifyValue(bool enabled, GattCharacteristic* characteristic) override;

private:
  void controllerConnected();
  void controllerDisconnected();
  void controllerError();
  void servicesDiscovered();
  void forgetServices();
  void wireService(QLowEnergyService* qs, GattService* service);
  void characteristicsReady(QLowEnergyService* qs, GattService* service);
  QLowEnergyService* qtServiceOf(GattCharacteristic* characteristic) const;
  QLowEnergyCharacteristic qtCharacteristicOf(GattCharacteristic* characteristic) const;
  GattCharacteristic* gattCharacteristicOf(GattService* service, const QLowEnergyCharacteristic& c) const;

  QtCentralManager* m_central;
  QBluetoothDeviceInfo m_info;
  QLowEnergyController* m_controller = nullptr;
  QList<QBluetoothUuid> m_requestedServices;
  bool m_discoveringServices = false;
  QHash<GattService*, QPointer<QLowEnergyService>> m_qtServices;
  QSet<GattService*> m_discoveringCharacteristics;
};

}  // namespace platform
