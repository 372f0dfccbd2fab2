#pragma once

#include <QBluetoothUuid>
#include <QByteArray>
#include <QString>
#include <QUuid>

// UUID utilities of the link (class operations only). A UUID's bytes are its short form when
// it lies in the Bluetooth base range (two bytes for FFE5), its sixteen bytes otherwise, as
// the phone platform lays them out.
class GlobalDefine {
public:
  GlobalDefine() = delete;

  static QByteArray uuidData(const QBluetoothUuid& uuid);
  // Lower-case hex of the bytes in angle brackets, "<ffe5>" for FFE5.
  static QByteArray CBUUIDToString(const QBluetoothUuid& uuid);
  // The first two bytes, most significant first (0xFFE4 for FFE4).
  static quint16 CBUUIDToInt(const QBluetoothUuid& uuid);
  // 1 when both have the same bytes, else 0.
  static int compareCBUUID(const QBluetoothUuid& uuid1, const QBluetoothUuid& uuid2);
  static quint16 swap(quint16 s);
  // The UUID of a 16-bit number (what the lookups build from a service or characteristic number).
  static QBluetoothUuid uuidFromNumber(quint16 number);
  static int UUIDSAreEqual(const QUuid& u1, const QUuid& u2);
  // The standard text form; a null text for no UUID.
  static QString UUIDToString(const QUuid& uuid);
  static const char* centralManagerStateToString(int state);
};
