/*
 * Checks DeviceReply::parse, which turns one characteristic's notified value and an error flag
 * into a notification name, an attached object and whether the light status should be read next. A
 * table pins each known frame and its cut, refused or misplaced forms. A seeded random run checks
 * that any input gives either an empty reply or a record with exactly its kind's keys, each
 * holding the decimal text of one byte.
 */
#include "device/DeviceReply.h"
#include "support/Hex.h"

#include <QRandomGenerator>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {
// Builds the expected status record; a null intensity leaves its key out, as in the command-form
// status from 0xFFE9.
QVariantMap status(const char* bat, const char* type, const char* version, const char* mode, const char* intensity) {
  QVariantMap m{{"batlevel", bat}, {"product_type", type}, {"type_version", version}, {"led_mode", mode}};
  if (intensity) m.insert("led_intensity", intensity);
  return m;
}
}  // namespace

// In these rows 0xFFE4 posts only for F2 frames and 0xFFE9 only for 5A, 5B, 5C, 5D and 5F heads;
// any other characteristic or a set error flag yields nothing. In the first row bytes 3 to 7 give
// batlevel 0x55 = "85", type 3, version 5, mode 1 and intensity 0x64 = "100", while byte 2 is
// ignored. A status needs all eight bytes, longer is accepted, and only an accepted turn-on asks
// for the light status.
TEST(DeviceReply, Table) {
  const QByteArray longStatus = hex("F2 06 00 55 03 05 01 64") + QByteArray(40, '\x7F');
  struct Row {
    const char* what;
    quint16 characteristic;
    QByteArray value;
    bool error;
    QString notification;  // empty: nothing posted
    QVariant object;
    bool requestsStatus;
  } rows[] = {
      {"status reply", 0xFFE4, hex("F2 06 00 55 03 05 01 64"), false, "TurnOnInfo", status("85", "3", "5", "1", "100"), false},
      {"status reply, x byte ignored", 0xFFE4, hex("F2 06 2F 00 02 0C 05 25"), false, "TurnOnInfo", status("0", "2", "12", "5", "37"), false},
      {"status bytes are unsigned", 0xFFE4, hex("F2 06 00 FF FF FF FF FF"), false, "TurnOnInfo", status("255", "255", "255", "255", "255"), false},
      {"status with error", 0xFFE4, hex("F2 06 00 55 03 05 01 64"), true, "", QVariant(), false},
      // A cut status would describe a device of kind 0 and version 0: it says nothing.
      {"bare status head", 0xFFE4, hex("F2 06"), false, "", QVariant(), false},
      {"status cut after battery", 0xFFE4, hex("F2 06 00 55"), false, "", QVariant(), false},
      {"status without intensity", 0xFFE4, hex("F2 06 00 55 03 05 01"), false, "", QVariant(), false},
      {"status longer than 20 bytes", 0xFFE4, longStatus, false, "TurnOnInfo", status("85", "3", "5", "1", "100"), false},
      {"turn-on accepted", 0xFFE4, hex("F2 02 3F 01"), false, "CodeSendStatus", QString("1"), true},
      {"turn-on refused", 0xFFE4, hex("F2 02 3F 00"), false, "", QVariant(), false},
      {"turn-on accepted with error", 0xFFE4, hex("F2 02 3F 01"), true, "", QVariant(), false},
      {"light change acknowledged", 0xFFE4, hex("F2 02 1F 01 03 25"), false, "ChangeLedStatus",
       QVariantMap{{"change_led_status", "1"}, {"led_mode", "3"}, {"led_intensity", "37"}}, false},
      {"short light acknowledgement", 0xFFE4, hex("F2 02 1F 01"), false, "ChangeLedStatus",
       QVariantMap{{"change_led_status", "1"}, {"led_mode", "0"}, {"led_intensity", "0"}}, false},
      {"light change refused", 0xFFE4, hex("F2 02 1F 00 03 25"), false, "", QVariant(), false},
      {"acknowledgement of another command", 0xFFE4, hex("F2 02 2F 01"), false, "", QVariant(), false},
      {"other length byte", 0xFFE4, hex("F2 07 00 55 03 05 01 64"), false, "", QVariant(), false},
      {"other head", 0xFFE4, hex("F1 06 00 55 03 05 01 64"), false, "", QVariant(), false},
      {"head only", 0xFFE4, hex("F2"), false, "", QVariant(), false},
      {"empty value", 0xFFE4, QByteArray(), false, "", QVariant(), false},
      {"command form on the reply characteristic", 0xFFE4, hex("5B 50"), false, "", QVariant(), false},
      {"status, command form", 0xFFE9, hex("5A 55 01 03 05"), false, "TurnOnInfo", status("85", "3", "5", "1", nullptr), false},
      {"status, command form without version", 0xFFE9, hex("5A 55 01 03"), false, "", QVariant(), false},
      {"battery", 0xFFE9, hex("5B 50"), false, "BatLevel", QString("80"), false},
      {"battery, short", 0xFFE9, hex("5B"), false, "BatLevel", QString("0"), false},
      {"mode", 0xFFE9, hex("5C 03"), false, "LedMode", QString("3"), false},
      {"light change result", 0xFFE9, hex("5D 00 04"), false, "ChangeLedStatus",
       QVariantMap{{"change_led_status", "0"}, {"led_mode", "4"}}, false},
      {"wifi", 0xFFE9, hex("5F 02"), false, "WifiStatus", QString("2"), false},
      {"5E", 0xFFE9, hex("5E 01"), false, "", QVariant(), false},
      {"reply form on the command characteristic", 0xFFE9, hex("F2 06 00 55 03 05 01 64"), false, "", QVariant(), false},
      {"command characteristic with error", 0xFFE9, hex("5B 50"), true, "", QVariant(), false},
      {"other characteristic", 0xFFF1, hex("F2 06 00 55 03 05 01 64"), false, "", QVariant(), false},
      {"other characteristic, command form", 0xFFE0, hex("5B 50"), false, "", QVariant(), false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    const DeviceReply reply = DeviceReply::parse(r.characteristic, r.value, r.error);
    EXPECT_EQ(reply.notification(), r.notification);
    EXPECT_EQ(reply.object(), r.object);
    EXPECT_EQ(reply.requestsLightStatus(), r.requestsStatus);
    // isEmpty must agree with the notification, so a reply carrying an object but no name cannot
    // pass.
    EXPECT_EQ(reply.isEmpty(), r.notification.isEmpty());
  }
}

// Whatever a device sends, a posted record has exactly its kind's keys, each the decimal text of
// a byte.
TEST(DeviceReply, AnyValueGivesNothingOrAWellFormedRecord) {
  // Matches "0" or up to three digits without a leading zero. checkText adds the bound of 255 that
  // the pattern alone lets through, since 999 would match.
  const QRegularExpression decimalByte("^(0|[1-9][0-9]{0,2})$");
  // Keys are listed in sorted order because QVariantMap::keys returns them sorted, which lets the
  // comparison below be exact.
  const QMap<QString, QStringList> keys{
      {"TurnOnInfo", {"batlevel", "led_intensity", "led_mode", "product_type", "type_version"}},
      {"ChangeLedStatus", {"change_led_status", "led_intensity", "led_mode"}},
  };
  auto checkText = [&](const QVariant& v) {
    ASSERT_EQ(v.typeId(), QMetaType::QString);
    const QString t = v.toString();
    ASSERT_TRUE(decimalByte.match(t).hasMatch()) << t.toStdString();
    ASSERT_LE(t.toInt(), 255);
  };
  // A fixed seed makes every run see the same 50000 inputs, so a failure reproduces.
  QRandomGenerator rng(20240611);
  int posted = 0;
  for (int i = 0; i < 50000; ++i) {
    // Random lengths from 0 to 31 bytes, so empty values and values shorter than a full status are
    // drawn as well.
    QByteArray v(int(rng.bounded(32)), '\0');
    for (char& c : v) c = char(rng.bounded(256));
    // Bias towards the known heads so every kind is reached often.
    if (!v.isEmpty() && rng.bounded(2)) v[0] = char(QList<int>{0xF2, 0x5A, 0x5B, 0x5C, 0x5D, 0x5F}[rng.bounded(6)]);
    // For about half of the F2 frames the second byte is forced to 02 or 06, the two values the
    // table shows posting, so those branches are reached often.
    if (v.size() > 1 && quint8(v[0]) == 0xF2 && rng.bounded(2)) v[1] = char(rng.bounded(2) ? 0x02 : 0x06);
    // 0xFFF1 is included as a characteristic that must never post anything.
    const quint16 ch = QList<quint16>{0xFFE4, 0xFFE9, 0xFFF1}[rng.bounded(3)];
    const DeviceReply r = DeviceReply::parse(ch, v, false);
    if (r.isEmpty()) {
      EXPECT_FALSE(r.object().isValid());
      EXPECT_TRUE(r.notification().isEmpty());
      continue;
    }
    ++posted;
    ASSERT_NE(ch, 0xFFF1);
    if (r.object().typeId() == QMetaType::QVariantMap) {
      const QVariantMap m = r.object().toMap();
      QStringList expected = keys.value(r.notification());
      // Records from 0xFFE9 carry no intensity, and its light-change record has only the two keys
      // seen in the 5D row.
      if (ch == 0xFFE9) expected.removeAll("led_intensity");
      if (ch == 0xFFE9 && r.notification() == "ChangeLedStatus") expected = {"change_led_status", "led_mode"};
      ASSERT_EQ(m.keys(), expected) << r.notification().toStdString();
      for (const QVariant& value : m) checkText(value);
    } else {
      checkText(r.object());
    }
  }
  // At least a tenth of the inputs must post, so the run cannot pass by reaching only the empty
  // path.
  EXPECT_GT(posted, 5000);
}
