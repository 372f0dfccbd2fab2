/*
 * Checks the UUID helpers in GlobalDefine. The 16-bit and 128-bit forms of a base-range UUID print
 * and compare alike. A custom UUID prints as four eight-digit groups and reduces to its first two
 * bytes. Any unknown central-manager state gets the same text as state 0.
 */
#include "device/GlobalDefine.h"

#include <gtest/gtest.h>

TEST(GlobalDefine, UuidBytesTextsAndComparisons) {
  const QBluetoothUuid ffe5(quint16(0xFFE5));
  const QBluetoothUuid ffe5Long(QString("0000ffe5-0000-1000-8000-00805f9b34fb"));
  const QBluetoothUuid custom(QString("ffe40000-1234-5678-9abc-def012345678"));
  EXPECT_EQ(GlobalDefine::CBUUIDToString(ffe5), "<ffe5>");
  EXPECT_EQ(GlobalDefine::CBUUIDToString(ffe5Long), "<ffe5>");  // base-range UUIDs have the short form
  EXPECT_EQ(GlobalDefine::CBUUIDToString(custom), "<ffe40000 12345678 9abcdef0 12345678>");
  EXPECT_EQ(GlobalDefine::CBUUIDToInt(QBluetoothUuid(quint16(0xFFE4))), 0xFFE4);
  EXPECT_EQ(GlobalDefine::CBUUIDToInt(custom), 0xFFE4);  // first two bytes, whatever follows
  EXPECT_EQ(GlobalDefine::compareCBUUID(ffe5, ffe5Long), 1);
  EXPECT_EQ(GlobalDefine::compareCBUUID(ffe5, QBluetoothUuid(quint16(0xFFE9))), 0);
  // Matching first two bytes are not enough here: unlike CBUUIDToInt, the comparison treats the
  // short UUID and the custom one as different.
  EXPECT_EQ(GlobalDefine::compareCBUUID(QBluetoothUuid(quint16(0xFFE4)), custom), 0);
  EXPECT_EQ(GlobalDefine::swap(0xFFE5), 0xE5FF);
  EXPECT_EQ(GlobalDefine::UUIDSAreEqual(ffe5, ffe5Long), 1);
  // A null QUuid gives a null string, which is more than just an empty one.
  EXPECT_TRUE(GlobalDefine::UUIDToString(QUuid()).isNull());
  EXPECT_EQ(GlobalDefine::UUIDToString(ffe5), "0000FFE5-0000-1000-8000-00805F9B34FB");
  EXPECT_STREQ(GlobalDefine::centralManagerStateToString(5), "State powered up and ready");
  EXPECT_STREQ(GlobalDefine::centralManagerStateToString(4), "State BLE powered off");
  EXPECT_STREQ(GlobalDefine::centralManagerStateToString(9), GlobalDefine::centralManagerStateToString(0));
}
