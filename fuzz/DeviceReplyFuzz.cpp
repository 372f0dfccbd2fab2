// Feeds arbitrary device values to the reply parser. Byte 0 picks the characteristic the value
// arrived on, byte 1 whether the platform reported an error, the rest is the value. Whatever
// comes in, the parser must post nothing or a well-formed record: its kind's keys, each the
// decimal text of one byte.
#include "device/DeviceReply.h"

#include <QStringList>

#include <cstdint>
#include <cstdlib>

namespace {

bool isDecimalByte(const QVariant& v) {
  if (v.typeId() != QMetaType::QString) return false;
  const QString t = v.toString();
  if (t.isEmpty() || t.size() > 3 || (t.size() > 1 && t[0] == '0')) return false;
  for (QChar c : t) {
    if (c < '0' || c > '9') return false;
  }
  return t.toInt() <= 255;
}

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  static const quint16 characteristics[] = {0xFFE4, 0xFFE9, 0xFFE0, 0xFFF1, 0x0000, 0xFFFF};
  const quint16 characteristic = characteristics[data[0] % 6];
  const bool error = data[1] & 1;
  const QByteArray value(reinterpret_cast<const char*>(data + 2), qsizetype(size - 2));

  const DeviceReply r = DeviceReply::parse(characteristic, value, error);
  const QString notification = r.notification();
  const QVariant object = r.object();
  if (r.isEmpty()) {
    check(!object.isValid() && !r.requestsLightStatus() && notification.isEmpty());
    return 0;
  }
  check(!error);
  check(characteristic == 0xFFE4 || characteristic == 0xFFE9);
  check(r.requestsLightStatus() == (notification == "CodeSendStatus"));

  if (notification == "TurnOnInfo") {
    const QVariantMap m = object.toMap();
    QStringList keys{"batlevel", "led_mode", "product_type", "type_version"};
    if (characteristic == 0xFFE4) keys << "led_intensity";
    keys.sort();
    check(m.keys() == keys);
    for (const QVariant& v : m) check(isDecimalByte(v));
  } else if (notification == "ChangeLedStatus") {
    const QVariantMap m = object.toMap();
    QStringList keys{"change_led_status", "led_mode"};
    if (characteristic == 0xFFE4) keys << "led_intensity";
    keys.sort();
    check(m.keys() == keys);
    for (const QVariant& v : m) check(isDecimalByte(v));
  } else if (notification == "CodeSendStatus") {
    check(object == QVariant(QString("1")));
  } else {
    check(notification == "BatLevel" || notification == "LedMode" || notification == "WifiStatus");
    check(characteristic == 0xFFE9);
    check(isDecimalByte(object));
  }
  return 0;
}
