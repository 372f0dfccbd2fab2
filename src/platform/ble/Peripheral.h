#pragma once

#include <QBluetoothUuid>
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

namespace platform {

class GattCharacteristic;
class GattService;

// A remote Bluetooth LE device as one central manager sees it. Made and owned by its central
// manager; the same object stands for the same device for the central's whole life. Every
// request answers later through a signal on the main thread; an error is a non-empty text.
// Requests made while the peripheral is not connected are ignored, as the platform does.
class Peripheral : public QObject {
  Q_OBJECT
public:
  enum class State { Disconnected = 0, Connecting = 1, Connected = 2, Disconnecting = 3 };
  enum class WriteType { WithResponse, WithoutResponse };

  // Stable id of the device for this central (its address, or the simulated device's id).
  QString identifier() const { return m_identifier; }
  // The advertised name; a null text for a nameless device.
  QString name() const { return m_name; }
  State state() const { return m_state; }
  // The services discovered so far, in the order the device lists them; emptied on disconnect.
  QList<GattService*> services() const { return m_services; }

  // Discovers the given services (all when the list is empty) → didDiscoverServices.
  virtual void discoverServices(const QList<QBluetoothUuid>& serviceUuids) = 0;
  // Discovers every characteristic of one discovered service → didDiscoverCharacteristics.
  virtual void discoverCharacteristics(GattService* service) = 0;
  // Writes bytes; only a write with response answers with didWriteValue.
  virtual void writeValue(const QByteArray& data, GattCharacteristic* characteristic,
                          WriteType type) = 0;
  // Reads the value once → didUpdateValue.
  virtual void readValue(GattCharacteristic* characteristic) = 0;
  // Switches the characteristic's notifications → didUpdateNotificationState; each later change
  // of the value arrives as didUpdateValue.
  virtual void setNotifyValue(bool enabled, GattCharacteristic* characteristic) = 0;

signals:
  void didDiscoverServices(const QString& error);
  void didDiscoverCharacteristics(platform::GattService* service, const QString& error);
  void didWriteValue(platform::GattCharacteristic* characteristic, const QString& error);
  void didUpdateValue(platform::GattCharacteristic* characteristic, const QString& error);
  void didUpdateNotificationState(platform::GattCharacteristic* characteristic, const QString& error);

protected:
  Peripheral(const QString& identifier, QObject* parent);

  void setName(const QString& name) { m_name = name; }
  void setState(State state) { m_state = state; }
  // Finds or makes the service object for a UUID (existing objects are kept so pointers that
  // callers hold stay valid across repeated discoveries).
  GattService* serviceFor(const QBluetoothUuid& uuid);
  // Adds to the discovered services those of `available` (the device's, in its order) that
  // were asked for (all when `requested` is empty); the ones found before stay.
  void addDiscoveredServices(const QList<QBluetoothUuid>& available, const QList<QBluetoothUuid>& requested);
  // Forgets every discovered service (on disconnect).
  void clearServices();

private:
  QString m_identifier;
  QString m_name;
  State m_state = State::Disconnected;
  QList<GattService*> m_services;
  QList<GattService*> m_known;
};

}  // namespace platform
