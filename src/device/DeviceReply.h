#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <QVariantMap>

// The record posted with "TurnOnInfo": "batlevel", "product_type", "type_version", "led_mode"
// and (from the reply characteristic) "led_intensity", each the decimal text of a byte.
using DeviceStatusInfo = QVariantMap;

// What one value from the device means: the notification to post (none when the value is of
// no known kind) and whether the light-status request follows. Values are read through a
// zero-filled 20-byte buffer: missing bytes read as 0, bytes past the twentieth are ignored.
class DeviceReply {
public:
  static constexpr int kBufferSize = 20;
  static constexpr quint16 kReplyCharacteristic = 0xFFE4;
  static constexpr quint16 kCommandCharacteristic = 0xFFE9;

  static DeviceReply parse(quint16 characteristic, const QByteArray& value, bool hasError);

  bool isEmpty() const { return notification.isEmpty(); }

  QString notification;  // "TurnOnInfo", "CodeSendStatus", "ChangeLedStatus", "BatLevel", ...
  QVariant object;       // a DeviceStatusInfo, a dictionary of decimal texts, or one decimal text
  bool requestsLightStatus = false;
};
