// The home screen's two timings that a user feels:
// - settle to frame: from the carousel coming to rest on a page to the change-light frame
//   reaching the simulated device's write handler, through the real home screen (labels,
//   navigation picture, layer snap, link), in process;
// - first paint of a signed-in start: the launch sequence after its 2.0 s hold (which runs on
//   the virtual clock and costs nothing here), the home stack installed and the window painted,
//   with every picture decoded afresh; and the same for a home installed again in a running app
//   (a new sign-in or a new device), whose pictures are decoded already.
#include "support/IsolatedHome.h"
#include "app/AppConfig.h"
#include "app/AppDelegate.h"
#include "device/CBCentralSignleton.h"
#include "device/FMDBManager.h"
#include "platform/ble/SimulatedDevice.h"
#include "platform/ble/SimulatedWorld.h"
#include "platform/foundation/Scheduler.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "scenes/HomeCarouselModel.h"
#include "scenes/HomePageVC.h"

#include <QApplication>
#include <QImage>
#include <QPixmapCache>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace platform;

namespace {

const char* kId = "0123456789AB";
const QString kSerial = QString(kId) + "0112";

void signedInUser() {
  auto& defaults = UserDefaults::standard();
  defaults.setString("uid", "1");
  defaults.setBool(HomePageVC::kGuideFlag, true);
  AppConfig::shareInstance().setLoginType(1);
  AppConfig::shareInstance().setSession("session-1");
  AppConfig::shareInstance().setCurrentDeviceSerialNum(kSerial);
  FMDBManager& registry = FMDBManager::shareInstance();
  registry.createDeviceTable();
  if (registry.returnDeviceCount() == 0)
    registry.InsertDeviceInfo({{"name", "我的ORBIX (设备1)"}, {"serial", kSerial}, {"isConnect", "0"}});
}

HomePageVC* homeOf(AppDelegate& app) {
  auto* nav = qobject_cast<NavigationController*>(app.window()->rootViewController());
  return nav ? qobject_cast<HomePageVC*>(nav->rootViewController()) : nullptr;
}

void BM_SettleToFrameOnTheSimulatedLink(benchmark::State& state) {
  auto& scheduler = Scheduler::instance();
  auto& world = SimulatedWorld::instance();
  world.clear();
  SimulatedDevice* device = world.addOrbix(kId);
  device->setReplyOverride(0x1F, QByteArray());  // the acknowledgement is not part of this path
  signedInUser();
  AppDelegate app;
  app.didFinishLaunchingWithOptions();
  scheduler.advance(AppDelegate::kLaunchHoldMs);
  scheduler.advance(5000);  // the launch reconnect connects and unlocks the device
  HomePageVC* home = homeOf(app);
  if (!home || !device->isUnlocked()) {
    state.SkipWithError("no signed-in home with a connected device");
    return;
  }
  HomeCarouselModel* carousel = home->carousel();
  const double w = carousel->pageWidth();
  qint64 arrived = 0;
  QObject ctx;
  QObject::connect(device, &SimulatedDevice::frameReceived, &ctx, [&](const QByteArray&) { ++arrived; });
  int page = 0;
  qint64 sent = 0;
  for (auto _ : state) {
    carousel->restAt(page * w);
    ++sent;
    page = (page + 1) % 5;
    if (sent % 1024 == 0) {
      state.PauseTiming();
      device->clearFrames();
      scheduler.advance(1000);  // let the layer snaps finish
      state.ResumeTiming();
    }
  }
  if (arrived != sent) state.SkipWithError("a frame did not reach the device");
}
BENCHMARK(BM_SettleToFrameOnTheSimulatedLink)->Unit(benchmark::kMicrosecond);

void BM_SignedInStartToFirstPaint(benchmark::State& state) {
  auto& scheduler = Scheduler::instance();
  SimulatedWorld::instance().clear();
  signedInUser();
  for (auto _ : state) {
    auto app = std::make_unique<AppDelegate>();
    app->didFinishLaunchingWithOptions();
    scheduler.advance(AppDelegate::kLaunchHoldMs);
    const QImage shot = app->window()->grab().toImage();
    benchmark::DoNotOptimize(shot.constBits());
    state.PauseTiming();
    if (!homeOf(*app)) state.SkipWithError("the signed-in start did not open the home screen");
    app.reset();
    scheduler.runUntilIdle(20000);
    QPixmapCache::clear();  // every start decodes its pictures, as the first one does
    state.ResumeTiming();
  }
}
BENCHMARK(BM_SignedInStartToFirstPaint)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_HomeInstalledToFirstPaint(benchmark::State& state) {
  auto& scheduler = Scheduler::instance();
  SimulatedWorld::instance().clear();
  signedInUser();
  AppDelegate app;
  app.didFinishLaunchingWithOptions();
  scheduler.advance(AppDelegate::kLaunchHoldMs);
  for (auto _ : state) {
    app.setUserLoginType(1);
    scheduler.advance(0);
    const QImage shot = app.window()->grab().toImage();
    benchmark::DoNotOptimize(shot.constBits());
  }
}
BENCHMARK(BM_HomeInstalledToFirstPaint)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

int main(int argc, char** argv) {
  // Keep the bench's settings, documents and keyring out of the user's own.
  QTemporaryDir home;
  isolateHome(home.path());
  qputenv("KELVOR_BLE_BACKEND", "simulated");
  qputenv("KELVOR_BLE_SIM_DEVICES", "none");
  // No server: the catalogue request fails at once and the carousel keeps its own scenes.
  qputenv("KELVOR_SERVER_URL", "http://127.0.0.1:9");
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QCoreApplication::setOrganizationName("Kelvor");
  QCoreApplication::setApplicationName("kelvor-bench");
  Scheduler::instance().setVirtualTime(true);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
