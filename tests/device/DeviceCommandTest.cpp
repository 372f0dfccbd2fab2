/*
 * Checks DeviceCommand's frame builders byte for byte against hex text. The light-change frame is
 * tested for every mode at the intensities the screens use and at out-of-range values. The fixed
 * status, battery and wifi frames, UTF-8 text and the comma-joined wifi credentials are also
 * checked, along with the access code read from the environment and its fallback to the built-in
 * hex constant.
 */
#include "device/DeviceCommand.h"
#include "support/Hex.h"

#include <gtest/gtest.h>

// Every mode the app can send (and two beyond) at the intensities the screens use, written out
// byte for byte from the device's channel table.
TEST(DeviceCommand, ChangeLightFramesByteForByte) {
  // One expected frame per mode and intensity pair, kept as spaced hex text that hex() turns into
  // bytes.
  struct Row {
    int mode;
    int intensity;
    const char* frame;
  } rows[] = {
      {0, 0, "F1 0F 1F 00 00 00 00 00 00 00 00 00 00 00 00 00 00"},
      {1, 0, "F1 0F 1F 00 00 00 00 00 00 00 00 00 00 00 00 01 00"},
      {2, 0, "F1 0F 1F 00 00 00 00 00 00 00 00 00 00 00 00 02 00"},
      {3, 0, "F1 0F 1F 00 00 00 00 00 00 00 00 00 00 00 00 03 00"},
      {4, 0, "F1 0F 1F 00 00 00 00 00 00 00 00 00 00 00 00 04 00"},
      {5, 0, "F1 0F 1F 00 00 00 00 00 00 00 00 00 00 00 00 05 00"},
      {6, 0, "F1 0F 1F 00 00 00 00 00 00 00 00 00 00 00 00 06 00"},
      {0, 37, "F1 0F 1F 25 25 25 25 0E 07 0E 07 25 25 25 25 00 25"},
      {1, 37, "F1 0F 1F 25 25 25 25 0E 07 0E 07 25 25 25 25 01 25"},
      {2, 37, "F1 0F 1F 00 25 00 25 00 25 00 25 00 25 00 25 02 25"},
      {3, 37, "F1 0F 1F 25 25 25 1D 25 1D 25 1D 25 1D 25 25 03 25"},
      {4, 37, "F1 0F 1F 25 00 25 00 25 00 25 00 25 00 25 00 04 25"},
      {5, 37, "F1 0F 1F 25 25 25 25 00 00 00 00 00 00 00 00 05 25"},
      {6, 37, "F1 0F 1F 25 25 25 25 0E 07 0E 07 25 25 25 25 06 25"},
      {0, 50, "F1 0F 1F 32 32 32 32 14 0A 14 0A 32 32 32 32 00 32"},
      {1, 50, "F1 0F 1F 32 32 32 32 14 0A 14 0A 32 32 32 32 01 32"},
      {2, 50, "F1 0F 1F 00 32 00 32 00 32 00 32 00 32 00 32 02 32"},
      {3, 50, "F1 0F 1F 32 32 32 28 32 28 32 28 32 28 32 32 03 32"},
      {4, 50, "F1 0F 1F 32 00 32 00 32 00 32 00 32 00 32 00 04 32"},
      {5, 50, "F1 0F 1F 32 32 32 32 00 00 00 00 00 00 00 00 05 32"},
      {6, 50, "F1 0F 1F 32 32 32 32 14 0A 14 0A 32 32 32 32 06 32"},
      {0, 100, "F1 0F 1F 64 64 64 64 28 14 28 14 64 64 64 64 00 64"},
      {1, 100, "F1 0F 1F 64 64 64 64 28 14 28 14 64 64 64 64 01 64"},
      {2, 100, "F1 0F 1F 00 64 00 64 00 64 00 64 00 64 00 64 02 64"},
      {3, 100, "F1 0F 1F 64 64 64 50 64 50 64 50 64 50 64 64 03 64"},
      {4, 100, "F1 0F 1F 64 00 64 00 64 00 64 00 64 00 64 00 04 64"},
      {5, 100, "F1 0F 1F 64 64 64 64 00 00 00 00 00 00 00 00 05 64"},
      {6, 100, "F1 0F 1F 64 64 64 64 28 14 28 14 64 64 64 64 06 64"},
      // Outside the ranges the screens use: low 8 bits of values truncated toward zero.
      {1, 300, "F1 0F 1F 2C 2C 2C 2C 78 3C 78 3C 2C 2C 2C 2C 01 2C"},
      {1, -1, "F1 0F 1F FF FF FF FF 00 00 00 00 FF FF FF FF 01 FF"},
      {3, -1, "F1 0F 1F FF FF FF 00 FF 00 FF 00 FF 00 FF FF 03 FF"},
      {257, 100, "F1 0F 1F 64 64 64 64 28 14 28 14 64 64 64 64 01 64"},
      {5, 2147483647, "F1 0F 1F FF FF FF FF 00 00 00 00 00 00 00 00 05 FF"},
  };
  // Worked out-of-range cases: intensity 300 leaves 300 − 256 = 44 = 0x2C in its byte, mode 257
  // leaves 0x01 so its frame equals mode 1's, and 2147483647 leaves 0xFF.
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << "mode " << r.mode << " intensity " << r.intensity);
    // Both overloads are checked: the one returning a QByteArray and the one filling a caller's
    // buffer of exactly kChangeLightSize bytes must give the same frame.
    EXPECT_EQ(DeviceCommand::changeLight(r.mode, r.intensity), hex(r.frame));
    quint8 buffer[DeviceCommand::kChangeLightSize];
    DeviceCommand::changeLight(r.mode, r.intensity, buffer);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(buffer), DeviceCommand::kChangeLightSize), hex(r.frame));
  }
}

// turnOn copies the five code bytes after its three-byte head. text is UTF-8, so the one character
// 灯 becomes three bytes. wifiInfo joins name and password with one comma and leaves a comma inside
// the password as it is.
TEST(DeviceCommand, FixedFramesAndTexts) {
  EXPECT_EQ(DeviceCommand::readLightStatus(), hex("F1 01 2F"));
  EXPECT_EQ(DeviceCommand::turnOn(hex("0102030405")), hex("F1 06 3F 01 02 03 04 05"));
  EXPECT_EQ(DeviceCommand::data(), hex("5A 00 01 03 02"));
  EXPECT_EQ(DeviceCommand::readBattery(), hex("5B"));
  EXPECT_EQ(DeviceCommand::wifiSelect(), hex("5F"));
  EXPECT_EQ(DeviceCommand::text("AB"), hex("41 42"));
  EXPECT_EQ(DeviceCommand::text("灯"), QByteArray("\xE7\x81\xAF"));
  EXPECT_EQ(DeviceCommand::wifiInfo("home", "pw,1"), QByteArray("home,pw,1"));
}

// The setting must be exactly ten hex digits, upper or lower case. Eight or twelve digits, a
// non-hex pair, or spaces between pairs all give the built-in code instead.
TEST(DeviceCommand, AccessCodeIsASettingAndAMalformedOneFallsBackToTheDefault) {
  const QByteArray builtIn = QByteArray::fromHex(DeviceCommand::kDefaultAccessCodeHex);
  // The built-in constant must itself decode to five bytes, otherwise every fallback comparison
  // below would compare against a code of the wrong length.
  ASSERT_EQ(builtIn.size(), 5);
  EXPECT_EQ(DeviceCommand::accessCode(), builtIn);
  qputenv("KELVOR_BLE_ACCESSCODE", "0a0B0c0D0e");
  EXPECT_EQ(DeviceCommand::accessCode(), hex("0A 0B 0C 0D 0E"));
  for (const char* bad : {"0A0B0C0D", "0A0B0C0D0E0F", "zz0B0C0D0E", "0A 0B 0C 0D"}) {
    qputenv("KELVOR_BLE_ACCESSCODE", bad);
    EXPECT_EQ(DeviceCommand::accessCode(), builtIn) << bad;
  }
  // Unset so that later tests in the same process read the built-in code again.
  qunsetenv("KELVOR_BLE_ACCESSCODE");
}
