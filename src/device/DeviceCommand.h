#pragma once

#include <QByteArray>
#include <QString>

// The bytes of every command the app writes to a lighting device. Frames are F1, the number
// of bytes that follow, the sub-command, then the data; light codes and the network details
// go out as plain text.
class DeviceCommand {
public:
  DeviceCommand() = delete;

  static constexpr int kChangeLightSize = 17;
  // The 5-byte code the devices accept, as hex; the setting "ble.accesscode" overrides it.
  static constexpr const char* kDefaultAccessCodeHex = "3A7C51E90D";

  // The configured access code (five bytes). A malformed setting falls back to the default,
  // with a warning that does not show the value.
  static QByteArray accessCode();

  static QByteArray turnOn(const QByteArray& accessCode);  // F1 06 3F + code
  static QByteArray readLightStatus();                      // F1 01 2F
  static QByteArray changeLight(int mode, int intensity);   // F1 0F 1F + 12 channels + mode + I
  // Same bytes into a caller's buffer (no allocation).
  static void changeLight(int mode, int intensity, quint8 (&out)[kChangeLightSize]);
  static QByteArray text(const QString& text);              // UTF-8, no frame
  static QByteArray data();                                 // 5A 00 01 03 02
  static QByteArray readBattery();                          // 5B
  static QByteArray wifiSelect();                           // 5F
  static QByteArray wifiInfo(const QString& ssid, const QString& password);  // "ssid,password"
};
