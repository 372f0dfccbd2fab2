#include "device/DeviceReply.h"

#include <algorithm>
#include <cstring>

namespace {
QString dec(quint8 v) { return QString::number(v); }
}  // namespace

DeviceReply DeviceReply::parse(quint16 characteristic, const QByteArray& value, bool hasError) {
  quint8 b[kBufferSize] = {};
  std::memcpy(b, value.constData(), size_t(std::min<qsizetype>(value.size(), kBufferSize)));
  DeviceReply r;
  if (hasError) return r;

  if (characteristic == kReplyCharacteristic) {
    if (b[0] == 0xF2 && b[1] == 0x02) {
      if (b[2] == 0x1F && b[3] == 0x01) {
        r.notification = "ChangeLedStatus";
        r.object = QVariantMap{{"change_led_status", "1"}, {"led_mode", dec(b[4])}, {"led_intensity", dec(b[5])}};
      } else if (b[2] == 0x3F && b[3] == 0x01) {
        r.notification = "CodeSendStatus";
        r.object = QString("1");
        r.requestsLightStatus = true;
      }
    } else if (b[0] == 0xF2 && b[1] == 0x06) {
      DeviceStatusInfo info;
      info.insert("batlevel", dec(b[3]));
      info.insert("led_mode", dec(b[6]));
      info.insert("led_intensity", dec(b[7]));
      info.insert("product_type", dec(b[4]));
      info.insert("type_version", dec(b[5]));
      r.notification = "TurnOnInfo";
      r.object = info;
    }
  } else if (characteristic == kCommandCharacteristic) {
    switch (b[0]) {
      case 0x5A: {
        DeviceStatusInfo info;
        info.insert("batlevel", dec(b[1]));
        info.insert("led_mode", dec(b[2]));
        info.insert("product_type", dec(b[3]));
        info.insert("type_version", dec(b[4]));
        r.notification = "TurnOnInfo";
        r.object = info;
        break;
      }
      case 0x5B:
        r.notification = "BatLevel";
        r.object = dec(b[1]);
        break;
      case 0x5C:
        r.notification = "LedMode";
        r.object = dec(b[1]);
        break;
      case 0x5D:
        r.notification = "ChangeLedStatus";
        r.object = QVariantMap{{"change_led_status", dec(b[1])}, {"led_mode", dec(b[2])}};
        break;
      case 0x5F:
        r.notification = "WifiStatus";
        r.object = dec(b[1]);
        break;
      default:
        break;
    }
  }
  return r;
}
