// The home screen's two timings that a user feels:
// - settle to frame: from the carousel coming to rest on a page to the change-light frame
//   reaching the simulated device's write handler, through the real home screen (labels,
//   navigation picture, layer snap, link), in process, for built-in and downloaded pages;
// - first paint of a signed-in start: the app started in a process of its own with a stored
//   signed-in user, its 2.0 s hold on the virtual clock (so skipped), until the home screen's first
//   paint, against a bare 375 × 667 window started the same way: time and peak resident memory
//   of both, and their ratios; and the first paint of a home installed again in a running app
//   (a new sign-in or a new device).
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
#include "scenes/DownLoadSceneMgr.h"
#include "scenes/HomeCarouselModel.h"
#include "scenes/HomePageVC.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QImage>
#include <QPixmapCache>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <optional>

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
  // Three downloaded scenes (pages 5 to 7) with pictures of their own.
  DownLoadSceneMgr& catalogue = DownLoadSceneMgr::shareInstance();
  catalogue.createDownLoadListTable();
  for (int n = 6; n <= 8; ++n) {
    const QString name = QString("场景%1").arg(n);
    if (catalogue.isExsitInList(name)) continue;
    catalogue.insertDownLoadList({{"light_name", name}, {"light_code", QString("F1071F%1%2").arg(n, 2, 10, QChar('0')).arg("04500000")},
                                  {"source_color", "255-255-255"}, {"index_color", "200-220-255"}},
                                 QString("scene_%1").arg(n), "1");
    QDir().mkpath(DownLoadSceneMgr::sceneFolderPath(n));
    for (int k = 0; k <= 11; ++k) {
      QImage art(k == 0 ? 750 : 750, k == 0 ? 128 : 1334, QImage::Format_ARGB32);
      art.fill(QColor::fromHsv((n * 40 + k * 20) % 360, 120, 200, k <= 3 || k == 0 ? 255 : 0));
      art.save(DownLoadSceneMgr::scenePictureFile(n, k));
    }
  }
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
  const int first = int(state.range(0));
  const int count = int(state.range(1));
  if (carousel->defaultSceneCount() < first + count) {
    state.SkipWithError("the downloaded scenes are missing");
    return;
  }
  int page = first;
  qint64 sent = 0;
  for (auto _ : state) {
    carousel->restAt(page * w);
    ++sent;
    page = first + (page - first + 1) % count;
    if (sent % 1024 == 0) {
      state.PauseTiming();
      device->clearFrames();
      scheduler.advance(1000);  // let the layer snaps finish
      state.ResumeTiming();
    }
  }
  if (arrived != sent) state.SkipWithError("a frame did not reach the device");
}
// Pages [first, first + count): the built-in scenes (0, 5) or the downloaded ones (5, 3).
BENCHMARK(BM_SettleToFrameOnTheSimulatedLink)->ArgNames({"first", "count"})->Args({0, 5})->Args({5, 3})->Unit(benchmark::kMicrosecond);

// --- Start-up as a user meets it: separate processes --------------------------------------------

// Peak resident memory of this process so far, in kB (VmHWM).
qint64 peakResidentKb() {
  QFile status("/proc/self/status");
  if (!status.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : status.readAll().split('\n')) {
    if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').value(0).toLongLong();
  }
  return 0;
}

// Notes when the first frame showing a widget with the given object name is out: a paint event
// of that widget or of one inside it comes in the frame's paint pass (an opaque picture over all
// of a widget spares the widget itself its paint); the first event of any other kind after it
// comes once the pass is over.
class PaintWatch : public QObject {
public:
  PaintWatch(QString name, const QElapsedTimer& sinceMain) : m_name(std::move(name)), m_sinceMain(sinceMain) {}
  bool painted() const { return m_doneUs >= 0; }
  qint64 sinceMainUs() const { return m_sinceMain.nsecsElapsed() / 1000; }
  qint64 paintedAtUs() const { return m_doneUs; }
  // The pass may also end with nothing else to do: the frame is out once the events ran dry.
  void eventsRanDry() {
    if (m_inFrame && m_doneUs < 0) m_doneUs = m_sinceMain.nsecsElapsed() / 1000;
  }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (m_doneUs >= 0) return false;
    if (event->type() == QEvent::Paint) {
      for (QObject* o = watched; o && !m_inFrame; o = o->parent()) m_inFrame = o->objectName() == m_name;
    } else if (m_inFrame) {
      m_doneUs = m_sinceMain.nsecsElapsed() / 1000;
    }
    return false;
  }

private:
  QString m_name;
  const QElapsedTimer& m_sinceMain;
  bool m_inFrame = false;
  qint64 m_doneUs = -1;
};

// Runs events until the watched frame is out (or 10 s pass), then prints "<frame µs> <report µs>
// <peak kB>": when the frame was out and when this report was written, both since main, and the
// peak memory by then.
int reportFirstPaint(PaintWatch& watch) {
  QElapsedTimer limit;
  limit.start();
  while (!watch.painted() && limit.elapsed() < 10000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    watch.eventsRanDry();
  }
  if (!watch.painted()) return 2;
  const qint64 peakKb = peakResidentKb();
  std::printf("%lld %lld %lld\n", static_cast<long long>(watch.paintedAtUs()),
              static_cast<long long>(watch.sinceMainUs()), static_cast<long long>(peakKb));
  std::fflush(stdout);
  return 0;
}

// A child process: "bare" shows a plain 375 × 667 window; "prepare" stores a signed-in user
// with one device; "app" launches that user's app (the hold on the virtual clock, so skipped)
// until the home screen's first paint.
int runChild(const QString& mode, int argc, char** argv, const QElapsedTimer& sinceMain) {
  QApplication app(argc, argv);
  QCoreApplication::setOrganizationName("Kelvor");
  QCoreApplication::setApplicationName("kelvor-bench");
  if (mode == "bare") {
    PaintWatch watch("bare", sinceMain);
    app.installEventFilter(&watch);
    QWidget window;
    window.setObjectName("bare");
    window.resize(Window::kWidth, Window::kHeight);
    window.show();
    return reportFirstPaint(watch);
  }
  Scheduler::instance().setVirtualTime(true);
  if (mode == "prepare") {
    signedInUser();
    UserDefaults::standard().synchronize();
    return 0;
  }
  // The session lives in memory only here; everything else comes from the prepared files.
  AppConfig::shareInstance().setSession("session-1");
  PaintWatch watch("HomePageVC", sinceMain);
  app.installEventFilter(&watch);
  const bool trace = qEnvironmentVariableIsSet("KELVOR_BENCH_TRACE");
  auto mark = [&](const char* what) {
    if (trace) std::fprintf(stderr, "%8.1f ms  %s\n", sinceMain.nsecsElapsed() / 1e6, what);
  };
  mark("application made");
  AppDelegate delegate;
  mark("delegate made");
  delegate.didFinishLaunchingWithOptions();
  mark("launch screen up");
  Scheduler::instance().advance(AppDelegate::kLaunchHoldMs);
  mark("home built");
  if (trace && watch.painted()) std::fprintf(stderr, "%8.1f ms  home painted\n", watch.paintedAtUs() / 1e3);
  return reportFirstPaint(watch);
}

struct ChildRun {
  double ms = 0;
  double peakMb = 0;
};

std::optional<ChildRun> runChildProcess(const QString& mode, const QString& home) {
  QProcess child;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("HOME", home);
  env.insert("XDG_CONFIG_HOME", home + "/.config");
  env.insert("XDG_DATA_HOME", home + "/.local/share");
  env.insert("XDG_CACHE_HOME", home + "/.cache");
  child.setProcessEnvironment(env);
  // Timed from the start of the process (loading included) to its report, less the time the
  // child spent between its first frame and that report.
  QElapsedTimer clock;
  clock.start();
  child.start(QCoreApplication::applicationFilePath(), {"--child=" + mode});
  if (mode != "prepare" && !child.waitForReadyRead(30000)) return std::nullopt;
  const double ms = clock.nsecsElapsed() / 1e6;
  if (!child.waitForFinished(30000) || child.exitCode() != 0) return std::nullopt;
  const QList<QByteArray> fields = child.readAllStandardOutput().trimmed().split(' ');
  if (mode == "prepare") return ChildRun{};
  if (fields.size() != 3) return std::nullopt;
  const double afterFrameMs = (fields[1].toDouble() - fields[0].toDouble()) / 1e3;
  return ChildRun{ms - afterFrameMs, fields[2].toDouble() / 1024.0};
}

// Each iteration starts the signed-in app and a bare window, each in a fresh process; the
// counters give both, and the app's time and peak memory as multiples of the bare window's.
void BM_SignedInStartToFirstPaint(benchmark::State& state) {
  const QString home = qEnvironmentVariable("HOME");
  if (!runChildProcess("prepare", home)) {
    state.SkipWithError("could not store the signed-in user");
    return;
  }
  runChildProcess("app", home);  // the first start fills the caches a later start finds
  double appMs = 0, bareMs = 0, appMb = 0, bareMb = 0;
  int runs = 0;
  for (auto _ : state) {
    const auto app = runChildProcess("app", home);
    const auto bare = runChildProcess("bare", home);
    if (!app || !bare) {
      state.SkipWithError("a child process did not paint");
      return;
    }
    appMs += app->ms;
    bareMs += bare->ms;
    appMb = std::max(appMb, app->peakMb);
    bareMb = std::max(bareMb, bare->peakMb);
    ++runs;
  }
  state.counters["app_ms"] = appMs / runs;
  state.counters["bare_ms"] = bareMs / runs;
  state.counters["time_ratio"] = appMs / bareMs;
  state.counters["app_peak_MB"] = appMb;
  state.counters["bare_peak_MB"] = bareMb;
  state.counters["rss_ratio"] = appMb / bareMb;
}
BENCHMARK(BM_SignedInStartToFirstPaint)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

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
  QElapsedTimer sinceMain;
  sinceMain.start();
  qputenv("KELVOR_SECURE_STORE", "memory");
  qputenv("KELVOR_BLE_BACKEND", "simulated");
  qputenv("KELVOR_BLE_SIM_DEVICES", "none");
  qputenv("KELVOR_SERVER_URL", "http://127.0.0.1:9");
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  if (argc > 1 && QByteArray(argv[1]).startsWith("--child=")) return runChild(QString(argv[1]).mid(8), argc, argv, sinceMain);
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
