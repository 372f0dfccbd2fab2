#pragma once

#include "platform/ble/Peripheral.h"

#include <QBluetoothDeviceInfo>
#include <QHash>
#include <QLowEnergyCharacteristic>
#include <QLowEnergyService>
#include <QPointer>
#include <QSet>

#include <functional>

class QLowEnergyController;

namespace platform {

class QtCentralManager;

// A remote device over QtBluetooth: one QLowEnergyController for the link, one
// QLowEnergyService per discovered service. The n-th GattCharacteristic of a service stands
// for the n-th characteristic that QtBluetooth lists for it.
//
// On BlueZ's D-Bus API, QtBluetooth (6.4) marks a service whose detail discovery needs no GATT
// request of its own as discovered only while its shared request queue is empty; a descriptor
// read of another service, a notification switch or a write in that queue leaves it undiscovered
// for good. So services are detailed one at a time, each an event-loop turn after the last, and
// reads, writes and notification switches wait until no detail discovery is left.
class QtPeripheral : public Peripheral {
  Q_OBJECT
public:
  QtPeripheral(const QBluetoothDeviceInfo& info, const QString& identifier, QtCentralManager* central);

  // The device's name as BlueZ reports it, or null while BlueZ knows none (it then gives the
  // address, with dashes, as the name).
  static QString advertisedName(const QBluetoothDeviceInfo& info);

  void updateInfo(const QBluetoothDeviceInfo& info);
  // A connect asked for while the link is still closing is carried out once the close is done.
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
  void queueDetails(GattService* service);
  void detailsEnded(GattService* service);
  void nextDetails();
  // Runs `request` now if no service is being detailed, else once none is.
  void whenDetailsDone(std::function<void()> request);
  void switchNotifications(bool enabled, GattCharacteristic* characteristic);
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
  QList<QPointer<GattService>> m_detailQueue;
  QPointer<GattService> m_detailing;
  QList<std::function<void()>> m_afterDetails;
  bool m_connectAfterClose = false;
};

}  // namespace platform
