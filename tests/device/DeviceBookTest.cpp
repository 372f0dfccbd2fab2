/*
 * Tests DeviceBook's static helpers against the device table and the simulated link from
 * AddDeviceFixture. They cover deriving a device id from a serial, renumbering default names after
 * a delete, refusing to connect when no id can be derived, and clearing every stored connected
 * flag on disconnect only when a device is linked.
 */
#include "device/DeviceBook.h"

#include "AddDeviceFixture.h"

using namespace platform;

namespace {
class DeviceBookTest : public AddDeviceFixture {
protected:
  // Inserts one row with fixed status values, so each test varies only the name, the serial and
  // the connected flag, which is "0" unless given.
  static void store(const QString& name, const QString& serial, const QString& connected = "0") {
    ASSERT_TRUE(FMDBManager::shareInstance().InsertDeviceInfo({{"name", name}, {"batlevel", "80"}, {"led_mode", "1"},
                                                               {"product_type", "3"}, {"serial", serial},
                                                               {"type_version", "12"}, {"isConnect", connected},
                                                               {"led_intensity", "100"}}));
  }
};
}  // namespace

// The id is the serial without its last four characters. "A1B2C3D4E5F6015" (15 characters) gives
// its first 11, and a serial of four or fewer characters gives an empty id.
TEST(DeviceBookSerials, TheDeviceIdNeedsMoreThanTheFourCodeCharacters) {
  const struct {
    QString serial, id;
  } cases[] = {{"A1B2C3D4E5F60112", "A1B2C3D4E5F6"}, {"A1B2C3D4E5F6015", "A1B2C3D4E5F"}, {"X0105", "X"},
               {"0105", ""}, {"05", ""}, {"", ""}};
  for (const auto& c : cases) EXPECT_EQ(DeviceBook::deviceIdOf(c.serial), c.id) << c.serial.toStdString();
}

// Rows whose name fits the renumbered pattern get 1, 2, 3 in row order, and two rows with the same
// name each take their own number. The custom name and the other default-style name keep their
// text.
TEST_F(DeviceBookTest, AfterADeleteOnlySelfieLightDefaultNamesAreNumberedAgainInTableOrder) {
  store("我的ORBIX (设备3)", "S1");
  store("客厅", "S2");
  store("我的TESMA (设备2)", "S3");
  store("我的ORBIX (设备3)", "S4");  // two rows with one name do not merge
  store("我的ORBIX (设备7)", "S5");
  DeviceBook::renumberSelfieLightNames();
  EXPECT_EQ(names(), QStringList({"我的ORBIX (设备1)", "客厅", "我的TESMA (设备2)", "我的ORBIX (设备2)", "我的ORBIX (设备3)"}));
}

// An id-less serial returns false and starts no scan. A usable serial starts a scan for its
// 12-character id and becomes the current serial in full.
TEST_F(DeviceBookTest, ASerialWithoutADeviceIdStartsNoScanAndKeepsTheCurrentDevice) {
  AppConfig::shareInstance().setCurrentDeviceSerialNum("A1B2C3D4E5F60112");
  EXPECT_FALSE(DeviceBook::connectDevice("0105"));
  EXPECT_FALSE(link->isScaning());
  EXPECT_EQ(currentSerial(), "A1B2C3D4E5F60112");

  EXPECT_TRUE(DeviceBook::connectDevice("9F8E7D6C5B4A0212"));
  EXPECT_TRUE(link->isScaning());
  EXPECT_EQ(link->serialNum(), "9F8E7D6C5B4A");
  EXPECT_EQ(currentSerial(), "9F8E7D6C5B4A0212");
}

// With nothing linked the call returns false and leaves both "1" flags. advance(100) gives the
// simulated disconnect time before the link reads idle.
TEST_F(DeviceBookTest, DisconnectingClearsEveryFlagOnlyWhenTheLinkHoldsADevice) {
  store("a", "A1B2C3D4E5F60112", "1");
  store("b", "9F8E7D6C5B4A0212", "1");
  EXPECT_FALSE(DeviceBook::disconnectAndClearFlags());
  EXPECT_EQ(FMDBManager::shareInstance().returnOneColumnByType("isConnect"), QStringList({"1", "1"}));

  SimulatedDevice* d = world().addOrbix(SimulatedWorld::kDefaultOrbixId);
  connectTo(d);
  EXPECT_FALSE(DeviceBook::isLinkIdle());
  EXPECT_TRUE(DeviceBook::disconnectAndClearFlags());
  advance(100);
  EXPECT_FALSE(d->isConnected());
  EXPECT_TRUE(DeviceBook::isLinkIdle());
  EXPECT_EQ(FMDBManager::shareInstance().returnOneColumnByType("isConnect"), QStringList({"0", "0"}));
}
