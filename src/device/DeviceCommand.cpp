/*
 * Builds the byte strings written to a lighting device. Most are fixed frames. The turn-on frame
 * carries a five-byte access code read from the settings, and the 17-byte light-change frame is
 * computed from a mode and an intensity. Light codes and network details go out as plain UTF-8
 * text. Every function is static and keeps no state, and accessCode() is the only one that reads
 * configuration.
 */
#include "device/DeviceCommand.h"

#include "platform/foundation/Config.h"
#include "platform/foundation/Log.h"

#include <QRegularExpression>

QByteArray DeviceCommand::accessCode() {
  // The trimmed setting must be exactly ten hex digits, so fromHex always yields five bytes;
  // anything else, including an empty setting, takes the built-in code.
  static const QRegularExpression fiveBytes("^[0-9A-Fa-f]{10}$");
  const QString configured = platform::Config::value("ble.accesscode", kDefaultAccessCodeHex).trimmed();
  if (fiveBytes.match(configured).hasMatch()) return QByteArray::fromHex(configured.toLatin1());
  qCWarning(lcBle) << "the configured device access code is not 5 bytes of hex; using the built-in one";
  return QByteArray::fromHex(kDefaultAccessCodeHex);
}

QByteArray DeviceCommand::turnOn(const QByteArray& accessCode) {
  QByteArray out("\xF1\x06\x3F", 3);
  // A code longer than five bytes is cut to five and a shorter one is zero-padded below, so the
  // frame is always 8 bytes; a 3-byte code gives F1 06 3F c0 c1 c2 00 00.
  out += accessCode.left(5);
  if (out.size() < 8) out.append(8 - out.size(), '\0');
  return out;
}

QByteArray DeviceCommand::readLightStatus() { return QByteArray("\xF1\x01\x2F", 3); }

void DeviceCommand::changeLight(int mode, int intensity, quint8 (&out)[kChangeLightSize]) {
  // Integer arithmetic on the full argument, truncated toward zero; every byte keeps the low
  // 8 bits of its value. 64 bits so that no argument can overflow the products.
  const qint64 i = intensity;
  // With intensity 300: I = 300 mod 256 = 44, a = 120, b = 60, c = 240. With intensity 100: I =
  // 100, a = 40, b = 20, c = 80.
  const quint8 I = quint8(i);
  const quint8 a = quint8(i * 40 / 100);
  const quint8 b = quint8(i / 5);
  const quint8 c = quint8(i * 80 / 100);
  out[0] = 0xF1;
  out[1] = 0x0F;
  out[2] = 0x1F;
  quint8* ch = out + 3;
  switch (mode) {
    case 2: {
      const quint8 v[12] = {0, I, 0, I, 0, I, 0, I, 0, I, 0, I};
      std::copy(v, v + 12, ch);
      break;
    }
    case 3: {
      const quint8 v[12] = {I, I, I, c, I, c, I, c, I, c, I, I};
      std::copy(v, v + 12, ch);
      break;
    }
    case 4: {
      const quint8 v[12] = {I, 0, I, 0, I, 0, I, 0, I, 0, I, 0};
      std::copy(v, v + 12, ch);
      break;
    }
    case 5: {
      const quint8 v[12] = {I, I, I, I, 0, 0, 0, 0, 0, 0, 0, 0};
      std::copy(v, v + 12, ch);
      break;
    }
    default: {  // mode 1 and any other value
      const quint8 v[12] = {I, I, I, I, a, b, a, b, I, I, I, I};
      std::copy(v, v + 12, ch);
      break;
    }
  }
  // Bytes 3 to 14 hold the twelve channel values, so all 17 bytes get written; that is what lets
  // the QByteArray overload start from uninitialized storage.
  out[15] = quint8(mode);
  out[16] = I;
}

QByteArray DeviceCommand::changeLight(int mode, int intensity) {
  QByteArray frame(kChangeLightSize, Qt::Uninitialized);
  changeLight(mode, intensity, *reinterpret_cast<quint8(*)[kChangeLightSize]>(frame.data()));
  return frame;
}

QByteArray DeviceCommand::text(const QString& text) { return text.toUtf8(); }

QByteArray DeviceCommand::data() { return QByteArray("\x5A\x00\x01\x03\x02", 5); }

QByteArray DeviceCommand::readBattery() { return QByteArray("\x5B", 1); }

QByteArray DeviceCommand::wifiSelect() { return QByteArray("\x5F", 1); }

QByteArray DeviceCommand::wifiInfo(const QString& ssid, const QString& password) {
  return QString("%1,%2").arg(ssid, password).toUtf8();
}
