/*
 * Turns one value read or notified from a device into a DeviceReply. parse() picks a Kind from the
 * characteristic and the leading bytes and keeps only the bytes that kind reports. notification()
 * and object() then turn that kind and those bytes into the name and payload posted to the app.
 * object() only formats the stored bytes and never looks at the value again.
 */
#include "device/DeviceReply.h"

#include <algorithm>
#include <cstring>

namespace {
QString dec(quint8 v) { return QString::number(v); }
}  // namespace

DeviceReply DeviceReply::parse(quint16 characteristic, const QByteArray& value, bool hasError) {
  quint8 b[kBufferSize] = {};
  // At most kBufferSize bytes are copied; an empty value leaves the buffer all zero, which matches
  // no kind.
  std::memcpy(b, value.constData(), size_t(std::min<qsizetype>(value.size(), kBufferSize)));
  DeviceReply r;
  // A read error yields Kind::None whatever the bytes held.
  if (hasError) return r;
  auto take = [&r, &b](Kind kind, std::initializer_list<int> at) {
    r.m_kind = kind;
    int i = 0;
    // Indices are copied into m_bytes in the listed order, so no list may name more than five.
    for (int index : at) r.m_bytes[i++] = b[index];
  };

  if (characteristic == kReplyCharacteristic) {
    if (b[0] == 0xF2 && b[1] == 0x02) {
      if (b[2] == 0x1F && b[3] == 0x01) {
        take(Kind::LightChanged, {4, 5});
      } else if (b[2] == 0x3F && b[3] == 0x01) {
        take(Kind::TurnOnAccepted, {});
      }
    } else if (b[0] == 0xF2 && b[1] == 0x06 && value.size() >= kStatusSize) {
      take(Kind::Status, {3, 4, 5, 6, 7});
    }
  } else if (characteristic == kCommandCharacteristic) {
    switch (b[0]) {
      case 0x5A:
        if (value.size() >= kCommandStatusSize) take(Kind::CommandStatus, {1, 2, 3, 4});
        break;
      // No length check here: a lone 5B reads as battery level 0.
      case 0x5B: take(Kind::BatteryLevel, {1}); break;
      case 0x5C: take(Kind::LightMode, {1}); break;
      case 0x5D: take(Kind::LightChangeResult, {1, 2}); break;
      case 0x5F: take(Kind::WifiStatus, {1}); break;
      default: break;
    }
  }
  return r;
}

QString DeviceReply::notification() const {
  switch (m_kind) {
    case Kind::Status:
    case Kind::CommandStatus: return "TurnOnInfo";
    case Kind::TurnOnAccepted: return "CodeSendStatus";
    case Kind::LightChanged:
    case Kind::LightChangeResult: return "ChangeLedStatus";
    case Kind::BatteryLevel: return "BatLevel";
    case Kind::LightMode: return "LedMode";
    case Kind::WifiStatus: return "WifiStatus";
    case Kind::None: break;
  }
  return QString();
}

QVariant DeviceReply::object() const {
  const quint8* v = m_bytes;
  switch (m_kind) {
    case Kind::Status: {
      // For F2 06 00 55 02 03 01 64 this yields batlevel "85", product_type "2", type_version "3",
      // led_mode "1" and led_intensity "100".
      DeviceStatusInfo info;
      info.insert("batlevel", dec(v[0]));
      info.insert("led_mode", dec(v[3]));
      info.insert("led_intensity", dec(v[4]));
      info.insert("product_type", dec(v[1]));
      info.insert("type_version", dec(v[2]));
      return info;
    }
    case Kind::CommandStatus: {
      DeviceStatusInfo info;
      info.insert("batlevel", dec(v[0]));
      info.insert("led_mode", dec(v[1]));
      info.insert("product_type", dec(v[2]));
      info.insert("type_version", dec(v[3]));
      return info;
    }
    case Kind::TurnOnAccepted: return QString("1");
    case Kind::LightChanged:
      return QVariantMap{{"change_led_status", "1"}, {"led_mode", dec(v[0])}, {"led_intensity", dec(v[1])}};
    case Kind::LightChangeResult:
      return QVariantMap{{"change_led_status", dec(v[0])}, {"led_mode", dec(v[1])}};
    case Kind::BatteryLevel:
    case Kind::LightMode:
    case Kind::WifiStatus: return dec(v[0]);
    case Kind::None: break;
  }
  return QVariant();
}
