#pragma once

#include <QBluetoothUuid>
#include <QByteArray>
#include <QObject>

namespace platform {

class GattService;

// One characteristic of a discovered service: its UUID, its last value and whether the
// peripheral sends its changes as notifications. Made and updated by the backends only.
class GattCharacteristic : public QObject {
  Q_OBJECT
public:
  GattCharacteristic(const QBluetoothUuid& uuid, GattService* service);

  QBluetoothUuid uuid() const { return m_uuid; }
  GattService* service() const;
  QByteArray value() const { return m_value; }
  bool isNotifying() const { return m_notifying; }

  // Backend side.
  void setValue(const QByteArray& value) { m_value = value; }
  void setNotifying(bool on) { m_notifying = on; }

private:
  QBluetoothUuid m_uuid;
  QByteArray m_value;
  bool m_notifying = false;
};

}  // namespace platform
