#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <QVariantMap>

// The record posted with "TurnOnInfo": "batlevel", "product_type", "type_version", "led_mode"
// and (from the reply characteristic) "led_intensity", each the decimal text of a byte.
using DeviceStatusInfo = QVariantMap;

// What one value from the device means. Values are read through a zero-filled 20-byte buffer:
// missing bytes read as 0, bytes past the twentieth are ignored. A status is the exception: a
// cut one would describe a device of kind 0, version 0, and be stored so, so it means nothing.
// Decoding allocates nothing; the notification's object is built when asked for.
class DeviceReply {
public:
  static constexpr int kBufferSize = 20;
  static constexpr quint16 kReplyCharacteristic = 0xFFE4;
  static constexpr quint16 kCommandCharacteristic = 0xFFE9;
  // The shortest usable status: F2 06 x B P T M I, and 5A B M P T.
  static constexpr qsizetype kStatusSize = 8;
  static constexpr qsizetype kCommandStatusSize = 5;

  enum class Kind {
    None,               // nothing to post
    Status,             // F2 06 x B P T M I on FFE4 → "TurnOnInfo"
    TurnOnAccepted,     // F2 02 3F 01 on FFE4 → "CodeSendStatus" "1", then the light-status request
    LightChanged,       // F2 02 1F 01 M I on FFE4 → "ChangeLedStatus" with intensity
    CommandStatus,      // 5A B M P T on FFE9 → "TurnOnInfo" without intensity
    BatteryLevel,       // 5B L on FFE9 → "BatLevel"
    LightMode,          // 5C M on FFE9 → "LedMode"
    LightChangeResult,  // 5D S M on FFE9 → "ChangeLedStatus" without intensity
    WifiStatus,         // 5F S on FFE9 → "WifiStatus"
  };

  static DeviceReply parse(quint16 characteristic, const QByteArray& value, bool hasError);

  Kind kind() const { return m_kind; }
  bool isEmpty() const { return m_kind == Kind::None; }
  bool requestsLightStatus() const { return m_kind == Kind::TurnOnAccepted; }
  // The notification name; empty for Kind::None.
  QString notification() const;
  // A DeviceStatusInfo, a dictionary of decimal texts, or one decimal text; invalid for None.
  QVariant object() const;

private:
  Kind m_kind = Kind::None;
  // The bytes the kind reports, in the order of its record: Status b3..b7 (battery, type,
  // version, mode, intensity); LightChanged b4 b5; CommandStatus b1..b4 (battery, mode, type,
  // version); LightChangeResult b1 b2; single values b1.
  quint8 m_bytes[5] = {};
};
