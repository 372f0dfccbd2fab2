// The main road through the real screens, the local server over HTTP and the lights as
// scripts/run starts them (one ORBIX, one TESMA in range): sign in by phone, add a device, and
// see the light switched to the first scene. It runs on the simulated Bluetooth world and on
// the QtBluetooth backend against the BlueZ stand-in.
#include "accounts/GuideLoginVC.h"
#include "accounts/PhoneLoginVC.h"
#include "app/AppConfig.h"
#include "app/AppDelegate.h"
#include "device/BlueToethConnectVC.h"
#include "device/ConnectGuideView.h"
#include "device/ConnectTesmaVC.h"
#include "device/DeviceCommand.h"
#include "device/FMDBManager.h"
#include "device/ScanViewController.h"
#include "device/WifiConnectVC.h"
#include "platform/ble/SimulatedDevice.h"
#include "platform/ble/SimulatedWorld.h"
#include "platform/camera/CameraPermission.h"
#include "platform/camera/MetadataOutput.h"
#include "platform/camera/QrCodeWriter.h"
#include "platform/camera/SyntheticFrameSource.h"
#include "platform/net/Reachability.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "support/BluezStandIn.h"
#include "support/DevServerFixture.h"

#include <QLineEdit>
#include <QPushButton>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace platform;

namespace {
// A light of the world the app runs in, as the road checks it.
class Light {
public:
  virtual ~Light() = default;
  virtual bool isConnected() = 0;
  virtual bool isUnlocked() = 0;
  virtual QList<QByteArray> receivedFrames() = 0;
};

class SimulatedLight : public Light {
public:
  explicit SimulatedLight(SimulatedDevice* d) : m_device(d) {}
  bool isConnected() override { return m_device->isConnected(); }
  bool isUnlocked() override { return m_device->isUnlocked(); }
  QList<QByteArray> receivedFrames() override { return m_device->receivedFrames(); }

private:
  SimulatedDevice* m_device;
};

class StandInLight : public Light {
public:
  StandInLight(BluezStandIn& standIn, const QString& id) : m_standIn(standIn), m_id(id) {}
  bool isConnected() override { return m_standIn.lightState(m_id).value("connected").toBool(); }
  bool isUnlocked() override { return m_standIn.lightState(m_id).value("unlocked").toBool(); }
  QList<QByteArray> receivedFrames() override { return m_standIn.receivedFrames(m_id); }

private:
  BluezStandIn& m_standIn;
  QString m_id;
};

class MainRoadTest : public DevServerFixture, public ::testing::WithParamInterface<const char*> {
protected:
  bool onStandIn() const { return QString(GetParam()) == "bluez"; }

  void SetUp() override {
    qputenv("KELVOR_BLE_BACKEND", GetParam());
    DevServerFixture::SetUp();
    qputenv("KELVOR_CAMERA_BACKEND", "synthetic");
    CameraPermission::setAuthorizationStatus(CameraPermission::Status::Authorized);
    Reachability::setForcedStatus(Reachability::ReachableViaWiFi);
    ASSERT_GT(server().addUser("13800138000", "abc123"), 0);
    if (onStandIn()) {
      BluezStandIn::Options lights;
      lights.lights = QString("orbix:%1,tesma:%2").arg(SimulatedWorld::kDefaultOrbixId, SimulatedWorld::kDefaultTesmaId);
      lights.tracePath = tracePath();
      ASSERT_TRUE(standIn.start(lights)) << standIn.error().toStdString();
      orbix = std::make_unique<StandInLight>(standIn, SimulatedWorld::kDefaultOrbixId);
      tesma = std::make_unique<StandInLight>(standIn, SimulatedWorld::kDefaultTesmaId);
    } else {
      SimulatedDevice* o = SimulatedWorld::instance().device(SimulatedWorld::kDefaultOrbixId);
      SimulatedDevice* t = SimulatedWorld::instance().device(SimulatedWorld::kDefaultTesmaId);
      ASSERT_NE(o, nullptr);
      ASSERT_NE(t, nullptr);
      SimulatedWorld::instance().setTracePath(tracePath());
      orbix = std::make_unique<SimulatedLight>(o);
      tesma = std::make_unique<SimulatedLight>(t);
    }
    delegate = launchApp();
  }
  void TearDown() override {
    delegate.reset();
    settle();
    standIn.stop();
    SyntheticFrameSource::clearImage();
    Reachability::clearForcedStatus();
    DevServerFixture::TearDown();
  }

  // From the chooser through the phone sign-in to the add-device page on the new home stack.
  void signIn() {
    ASSERT_EQ(stackClassNames(), QStringList({"GuideLoginVC"}));
    qobject_cast<GuideLoginVC*>(rootNavigation()->topViewController())->PhoneLoginButton()->click();
    settle();
    auto* login = qobject_cast<PhoneLoginVC*>(rootNavigation()->topViewController());
    ASSERT_NE(login, nullptr);
    QTest::keyClicks(login->mobileTextField(), "13800138000");
    QTest::keyClicks(login->pwdTextField(), "abc123");
    login->confirmButton()->click();
    ASSERT_TRUE(waitFor([] { return stackClassNames() == QStringList({"HomePageVC", "ConnectTesmaVC"}); }));
    EXPECT_EQ(alert(), nullptr);
    EXPECT_EQ(AppConfig::shareInstance().getLoginType(), 1);
    EXPECT_EQ(FMDBManager::shareInstance().returnDeviceCount(), 0);
  }

  ConnectTesmaVC* landing() { return qobject_cast<ConnectTesmaVC*>(rootNavigation()->topViewController()); }

  // Lets the app run `ms` of its time. The simulated world runs on the same virtual clock. On
  // the stand-in BlueZ answers in real time, so the app's clock moves with the real one, and
  // the wait ends once `done` holds (bounded generously for a loaded machine).
  bool pass(qint64 ms, const std::function<bool()>& done = {}) {
    if (!onStandIn()) {
      advance(ms);
      return !done || done();
    }
    return runWithRealTime(done, done ? qMax<qint64>(ms, 20000) : ms);
  }

  static bool isStored(Light* d) {
    return d->isUnlocked() && FMDBManager::shareInstance().returnDeviceCount() == 1 &&
           !AppConfig::shareInstance().getCurrentDeviceSerialNum().isEmpty();
  }

  // `d` connected and unlocked, stored as the one device (connected, under `name`) and as the
  // current one, by the serial with its version.
  static void expectStored(Light* d, const QString& name, const QString& serial) {
    EXPECT_TRUE(d->isConnected());
    EXPECT_TRUE(d->isUnlocked());
    const QList<QVariantMap> rows = FMDBManager::shareInstance().returnAllDevicesFromFMDB();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].value("name"), name);
    EXPECT_EQ(rows[0].value("serial"), serial);
    EXPECT_EQ(rows[0].value("isConnect"), "1");
    EXPECT_EQ(AppConfig::shareInstance().getCurrentDeviceSerialNum(), serial);
  }
  // `d` was sent the unlock and asked for its status.
  static void expectGreeted(Light* d) {
    const QList<QByteArray> got = d->receivedFrames();
    EXPECT_TRUE(got.contains(DeviceCommand::turnOn(DeviceCommand::accessCode())));
    EXPECT_TRUE(got.contains(DeviceCommand::readLightStatus()));
  }

  BluezStandIn standIn;
  QString tracePath() const { return traceDir.filePath("frames.trace"); }
  // The frame trace's lines for one light, without their times.
  QStringList traced(const QString& id) const {
    QFile f(tracePath());
    if (!f.open(QIODevice::ReadOnly)) return {};
    QStringList out;
    for (const QString& line : QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts)) {
      const QString rest = line.section(' ', 1);
      if (rest.startsWith(id + ' ')) out << rest.section(' ', 1);
    }
    return out;
  }

  QTemporaryDir traceDir;
  std::unique_ptr<AppDelegate> delegate;
  std::unique_ptr<Light> orbix;
  std::unique_ptr<Light> tesma;
};
}  // namespace

INSTANTIATE_TEST_SUITE_P(Backends, MainRoadTest, ::testing::Values("simulated", "bluez"),
                         [](const auto& info) { return std::string(info.param); });

TEST_P(MainRoadTest, PhoneUserAddsTheOrbixByItsQrCodeAndItLightsTheFirstScene) {
  signIn();
  ConnectTesmaVC* page = landing();
  ASSERT_NE(page, nullptr);

  // First visit: the Bluetooth guide; a tap puts it away.
  ASSERT_NE(page->guideView(), nullptr);
  QTest::mouseClick(page->guideView(), Qt::LeftButton);
  pass(ConnectGuideView::kDismissMs + 50);
  EXPECT_EQ(page->guideView(), nullptr);

  // Swipe up on the swipe area: the scanner comes up in a stack of its own.
  QWidget* area = page->upImgV();
  const QPoint from(area->width() / 2, area->height() - 20);
  QTest::mousePress(area, Qt::LeftButton, {}, from);
  QTest::mouseRelease(area, Qt::LeftButton, {}, from - QPoint(0, 100));
  settle();
  auto* scanNav = qobject_cast<NavigationController*>(window()->presentedViewControllers().value(0));
  ASSERT_NE(scanNav, nullptr);
  auto* scanner = qobject_cast<ScanViewController*>(scanNav->rootViewController());
  ASSERT_NE(scanner, nullptr);

  // The packaging code in front of the camera.
  SyntheticFrameSource::setHeldImage(QrCodeWriter::image("serialnum=Orbix-A1B2C3D4E5F6"));
  for (int i = 0; i < 30 && !alert(); ++i) filmOneFrame(scanner->output(), [] { return alert() != nullptr; });
  ASSERT_NE(alert(), nullptr);
  EXPECT_EQ(alert()->message(), "扫描成功");
  alert()->pressButton(1);  // "OK"
  settle();
  EXPECT_TRUE(window()->presentedViewControllers().isEmpty());
  EXPECT_EQ(stackClassNames(), QStringList({"HomePageVC", "ConnectTesmaVC", "BlueToethConnectVC"}));
  auto* connecting = qobject_cast<BlueToethConnectVC*>(rootNavigation()->topViewController());
  ASSERT_NE(connecting, nullptr);
  EXPECT_EQ(connecting->deviceSerialStr(), "A1B2C3D4E5F60105");

  // Connected, unlocked, its status stored as the current device.
  pass(1400, [&] { return isStored(orbix.get()); });
  ASSERT_NO_FATAL_FAILURE(expectStored(orbix.get(), "我的ORBIX (设备1)", "A1B2C3D4E5F60112"));

  // 1.5 s after the connection the home stack is the root, and it lights scene 1.
  pass(600, [] { return stackClassNames() == QStringList({"HomePageVC"}); });
  settle();
  EXPECT_EQ(stackClassNames(), QStringList({"HomePageVC"}));
  pass(3000, [&] { return traced(SimulatedWorld::kDefaultOrbixId).contains("sent F2 02 1F 01 01 64"); });
  expectGreeted(orbix.get());
  EXPECT_TRUE(orbix->receivedFrames().contains(DeviceCommand::changeLight(1, 100)));
  EXPECT_FALSE(tesma->isConnected());
  // Both worlds write the same trace, the access code hidden.
  const QStringList trace = traced(SimulatedWorld::kDefaultOrbixId);
  EXPECT_EQ(trace.value(0), "received F1 06 3F ** ** ** ** **");
  EXPECT_EQ(trace.value(1), "sent F2 02 3F 01");
  EXPECT_TRUE(trace.contains("received F1 0F 1F 64 64 64 64 28 14 28 14 64 64 64 64 01 64"));
  EXPECT_TRUE(trace.contains("sent F2 02 1F 01 01 64"));
  EXPECT_EQ(alert(), nullptr);
}

TEST_P(MainRoadTest, PhoneUserAddsTheTesmaAndGoesOnToTheWifiForm) {
  signIn();
  ASSERT_NE(landing(), nullptr);
  // The serial as the manual device list gives it for the mirror.
  auto* connecting = new BlueToethConnectVC;
  connecting->setDeviceSerialStr("9F8E7D6C5B4A0205");
  rootNavigation()->pushViewController(connecting, true);
  settle();
  pass(1400, [&] { return isStored(tesma.get()); });
  ASSERT_NO_FATAL_FAILURE(expectStored(tesma.get(), "我的TESMA (设备1)", "9F8E7D6C5B4A0212"));

  pass(600, [] { return stackClassNames().size() == 4; });
  settle();
  EXPECT_EQ(stackClassNames(), QStringList({"HomePageVC", "ConnectTesmaVC", "BlueToethConnectVC", "WifiConnectVC"}));
  auto* wifi = qobject_cast<WifiConnectVC*>(rootNavigation()->topViewController());
  ASSERT_NE(wifi, nullptr);
  EXPECT_EQ(wifi->serialStr(), "9F8E7D6C5B4A0205");
  expectGreeted(tesma.get());
  EXPECT_FALSE(orbix->isConnected());
  EXPECT_EQ(alert(), nullptr);
}
