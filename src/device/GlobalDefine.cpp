/*
 * Turns Bluetooth UUIDs into the byte layouts, bracketed hex text and 16-bit numbers the link
 * compares and logs, and gives text for a central state number. uuidData is the base that
 * CBUUIDToString and CBUUIDToInt both read: two big-endian bytes when Qt finds a 16-bit form, else
 * the sixteen RFC 4122 bytes.
 */
#include "device/GlobalDefine.h"

QByteArray GlobalDefine::uuidData(const QBluetoothUuid& uuid) {
  bool isShort = false;
  // isShort is set only for a UUID in the Bluetooth base range; FFE5 gives value 0xFFE5, so out
  // becomes the bytes FF then E5.
  const quint16 value = uuid.toUInt16(&isShort);
  if (isShort) {
    QByteArray out(2, '\0');
    out[0] = char(value >> 8);
    out[1] = char(value & 0xFF);
    return out;
  }
  return uuid.toRfc4122();
}

QByteArray GlobalDefine::CBUUIDToString(const QBluetoothUuid& uuid) {
  const QByteArray data = uuidData(uuid);
  QByteArray out = "<";
  for (int i = 0; i < data.size(); ++i) {
    // A space before every fourth byte after the first, so sixteen bytes print as four groups of
    // eight hex digits, while two bytes print as "<ffe5>".
    if (i > 0 && i % 4 == 0) out += ' ';
    out += data.mid(i, 1).toHex();
  }
  out += '>';
  return out;
}

quint16 GlobalDefine::CBUUIDToInt(const QBluetoothUuid& uuid) {
  const QByteArray data = uuidData(uuid);
  // uuidData always yields two or sixteen bytes, so both reads are in range; for a long UUID this
  // is the top 16 bits of its first group.
  return quint16((quint8(data[0]) << 8) | quint8(data[1]));
}

int GlobalDefine::compareCBUUID(const QBluetoothUuid& uuid1, const QBluetoothUuid& uuid2) {
  // Same bytes in the short-or-long layout exactly when the full UUIDs are equal; comparing
  // those spares the write path an allocation per service and characteristic it looks at.
  return uuid1 == uuid2 ? 1 : 0;
}

// The shift is done in int and the cast drops the high part: 0x12E4 becomes 0xE412.
quint16 GlobalDefine::swap(quint16 s) { return quint16((s << 8) | (s >> 8)); }

QBluetoothUuid GlobalDefine::uuidFromNumber(quint16 number) { return QBluetoothUuid(number); }

int GlobalDefine::UUIDSAreEqual(const QUuid& u1, const QUuid& u2) {
  return u1.toRfc4122() == u2.toRfc4122() ? 1 : 0;
}

QString GlobalDefine::UUIDToString(const QUuid& uuid) {
  // A null UUID gives a null QString instead of the all-zero text.
  if (uuid.isNull()) return QString();
  return uuid.toString(QUuid::WithoutBraces).toUpper();
}

const char* GlobalDefine::centralManagerStateToString(int state) {
  switch (state) {
    case 1: return "State resetting";
    case 2: return "State BLE unsupported";
    case 3: return "State unauthorized";
    case 4: return "State BLE powered off";
    case 5: return "State powered up and ready";
    default: return "State unknown";
  }
}
