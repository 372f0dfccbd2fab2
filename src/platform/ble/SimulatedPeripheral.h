#pragma once

#include "platform/ble/Peripheral.h"

#include <QPointer>
#include <QSet>

namespace platform {

class SimulatedCentralManager;
class SimulatedDevice;

// A simulated device as one simulated central sees it. Writes reach the device at once (the
// bytes are in its received list when writeValue returns); every answer comes back after the
// device's latency through the scheduler.
class SimulatedPeripheral : public Peripheral {
  Q_OBJECT
public:
  SimulatedPeripheral(SimulatedDevice* device, SimulatedCentralManager* central);

  SimulatedDevice* device() const { return m_device; }
  void setDevice(SimulatedDevice* device) { m_device = device; }

  void discoverServices(const QList<QBluetoothUuid>& serviceUuids) override;
  void discoverCharacteristics(GattService* service) override;
  void writeValue(const QByteArray& data, GattCharacteristic* characteristic, WriteType type) override;
  void readValue(GattCharacteristic* characteristic) override;
  void setNotifyValue(bool enabled, GattCharacteristic* characteristic) override;

  // Central and device side.
  void refreshName();
  void forgetName() { setName(QString()); }
  quint64 beginConnecting();  // → attempt number
  quint64 attempt() const { return m_attempt; }
  void markConnected();
  void markDisconnected();
  void markDisconnecting() { setState(State::Disconnecting); }
  // The device ended the link.
  void dropConnection(const QString& error);
  // A value the device sends; false when this central has no notifications on for it.
  bool deliverNotification(const QBluetoothUuid& characteristic, const QByteArray& value, const QString& error);

private:
  bool owns(GattCharacteristic* characteristic) const;
  int latency() const;
  // Runs `step` after the device's latency, unless the connection it belongs to has ended.
  void later(std::function<void()> step);

  QPointer<SimulatedDevice> m_device;
  SimulatedCentralManager* m_central;
  QSet<QBluetoothUuid> m_subscribed;
  quint64 m_attempt = 0;
  quint64 m_connection = 0;
};

}  // namespace platform
