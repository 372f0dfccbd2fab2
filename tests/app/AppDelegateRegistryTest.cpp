/*
 * Launches the app with a signed-in phone user and a device registry already filled. It then
 * checks the first screen and how link notifications set the isConnect flag. Only the row whose
 * serial matches the stored current device is flagged, and each of the link events posted here
 * refreshes the side menu.
 */
#include "app/AppConfig.h"
#include "app/AppDelegate.h"
#include "device/FMDBManager.h"
#include "platform/foundation/NotificationCenter.h"
#include "support/AppTestFixture.h"

using namespace platform;

namespace {

// A complete registry row; only the name and serial differ between devices.
QVariantMap device(const QString& name, const QString& serial) {
  return {{"name", name},          {"batlevel", "80"},  {"led_mode", "1"},    {"product_type", "1"},
          {"serial", serial},      {"type_version", "12"}, {"isConnect", "0"}, {"led_intensity", "100"}};
}

class AppDelegateRegistryTest : public AppTestFixture {
protected:
  // A phone user signed in earlier, with the given devices in the registry.
  void signedInWith(const QStringList& serials) {
    AppConfig::shareInstance().setLoginType(1);
    AppConfig::shareInstance().setMobile("13800138000", "abc123", "7001", "session-1");
    ASSERT_TRUE(registry().createDeviceTable());
    for (const QString& s : serials) ASSERT_TRUE(registry().InsertDeviceInfo(device("light " + s, s)));
  }
  void launch() {
    delegate = launchApp();
    ASSERT_TRUE(delegate->isLaunched());
  }
  static FMDBManager& registry() { return FMDBManager::shareInstance(); }
  // The isConnect column, one entry per row, in the order the registry returns them.
  static QStringList flags() { return registry().returnOneColumnByType("isConnect"); }
  std::unique_ptr<AppDelegate> delegate;
};

}  // namespace

TEST_F(AppDelegateRegistryTest, SignedInWithADeviceStartsOnTheHomeScreenAlone) {
  signedInWith({"A1B2C3D4E5F60112"});
  launch();
  EXPECT_EQ(stackClassNames(), QStringList({"HomePageVC"}));
}

TEST_F(AppDelegateRegistryTest, LinkEventsFlagTheStoredCurrentDeviceOnly) {
  signedInWith({"A1B2C3D4E5F60112", "B1B2C3D4E5F60205"});
  AppConfig::shareInstance().setCurrentDeviceSerialNum("B1B2C3D4E5F60205");
  launch();
  int refreshes = 0;
  QObject observer;
  NotificationCenter::defaultCenter().addObserver(&observer, "refreshLeftMenu", [&](const QVariant&) { ++refreshes; });

  NotificationCenter::defaultCenter().post("didConnectedPeripheral");
  // The second device is the current one, so only its flag turns to "1"; the time-out turns it
  // back.
  EXPECT_EQ(flags(), QStringList({"0", "1"}));
  NotificationCenter::defaultCenter().post("connectTimeOut");
  EXPECT_EQ(flags(), QStringList({"0", "0"}));
  NotificationCenter::defaultCenter().post("didConnectedPeripheral");
  EXPECT_EQ(flags(), QStringList({"0", "1"}));
  // Three from the delegate, one from the add-device page the home screen opens on the time-out.
  EXPECT_EQ(refreshes, 4);

  // No current device stored: nothing is flagged, the side menu still refreshes.
  AppConfig::shareInstance().setCurrentDeviceSerialNum("");
  // All flags are reset first, so the check below starts from zeros.
  registry().updateAllDeviceFlag("0");
  NotificationCenter::defaultCenter().post("didConnectedPeripheral");
  EXPECT_EQ(flags(), QStringList({"0", "0"}));
  EXPECT_EQ(refreshes, 5);
}
