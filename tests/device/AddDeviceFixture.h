#pragma once

#include "app/AppConfig.h"
#include "app/AppDelegate.h"
#include "device/FMDBManager.h"
#include "device/LinkTestFixture.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/NavigationController.h"

#include <memory>

// A signed-in user without devices, after the launch: the home stack with the add-device page
// on top, the link on the simulated backend and an empty world (each test adds its devices).
class AddDeviceFixture : public LinkTestFixture {
protected:
  static constexpr const char* kOrbixSerial = "A1B2C3D4E5F60105";
  static constexpr const char* kTesmaSerial = "9F8E7D6C5B4A0205";

  void SetUp() override {
    LinkTestFixture::SetUp();
    platform::UserDefaults::standard().setBool("firstLaunchConnectGuideView", true);
    signInAs("42");
    delegate = launchApp();
    ASSERT_EQ(stackClassNames(), QStringList({"HomePageVC", "ConnectTesmaVC"}));
  }
  void TearDown() override {
    delegate.reset();
    settle();
  }

  static void signInAs(const QString& uid) {
    AppConfig::shareInstance().setLoginType(1);
    AppConfig::shareInstance().setMobile("13800138000", "abc123", uid, "session-" + uid);
    FMDBManager::shareInstance().createDeviceTable();
  }

  static QList<QVariantMap> rows() { return FMDBManager::shareInstance().returnAllDevicesFromFMDB(); }
  static QStringList names() { return FMDBManager::shareInstance().returnOneColumnByType("name"); }
  static QString currentSerial() { return AppConfig::shareInstance().getCurrentDeviceSerialNum(); }

  std::unique_ptr<AppDelegate> delegate;
};
