#pragma once

#include <QBluetoothUuid>
#include <QList>
#include <QObject>

namespace platform {

class GattCharacteristic;
class Peripheral;

// One discovered service of a peripheral and the characteristics discovered in it so far, in
// the order the peripheral lists them. Owned by its peripheral; made by the backends only.
class GattService : public QObject {
  Q_OBJECT
public:
  GattService(const QBluetoothUuid& uuid, Peripheral* peripheral);

  QBluetoothUuid uuid() const { return m_uuid; }
  Peripheral* peripheral() const;
  QList<GattCharacteristic*> characteristics() const { return m_characteristics; }

  // Backend side: replaces the discovered characteristics (the old objects are deleted).
  GattCharacteristic* addCharacteristic(const QBluetoothUuid& uuid);
  void clearCharacteristics();

private:
  QBluetoothUuid m_uuid;
  QList<GattCharacteristic*> m_characteristics;
};

}  // namespace platform
