// A large scene catalogue reaching the home screen: from a signed-in home's load until its
// carousel holds every offered scene (the reply decoded, the scenes stored, the pages counted,
// the cells of the page in view built), through the local server over loopback, the real home
// screen and the catalogue store in its SQLite file, for catalogues of 10 000 to 40 000 scenes.
// Counters:
// - stall_ms: the longest the main thread was busy at a stretch once the home was built, seen
//   by a 1 ms heartbeat timer on it (the screen freezes for that long);
// - ready_ms: the time until the carousel was ready;
// - sqlite_ms: the reference, measured in the same run: the same rows put into a table of the
//   same shape by bare SQLite in one transaction, on the main thread;
// - ready_ratio: ready_ms / sqlite_ms; peak_MB: the process's peak resident memory so far.
// A second round of each size is the next start: every scene is known, nothing is inserted.
#include "PeakRss.h"
#include "devserver/DevServer.h"
#include "support/IsolatedHome.h"
#include "app/AppConfig.h"
#include "app/AppDelegate.h"
#include "platform/foundation/Scheduler.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "scenes/HomeCarouselModel.h"
#include "scenes/HomePageVC.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTimer>

#include <sqlite3.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

using namespace platform;

namespace {

// 40 000 of these make a reply of 3.4 MB, under the app's 4 MB cap.
QJsonObject sceneRecord(int i) {
  return {{"light_name", QString("场景%1").arg(i, 5, 10, QChar('0'))},
          {"light_source", "柔光"},
          {"light_code", "F1071F0105640000"}};
}

// The catalogue's rows as the app stores them, put in by bare SQLite in one transaction.
double bareSqliteInsertMs(const QString& file, int scenes) {
  QFile::remove(file);
  sqlite3* db = nullptr;
  if (sqlite3_open(file.toUtf8().constData(), &db) != SQLITE_OK) return 0;
  QElapsedTimer clock;
  clock.start();
  sqlite3_exec(db,
               "create table t (id integer primary key autoincrement,scenename text,isDownload text,tipStr text,"
               "tipRGB text,lightStr text,lightRGB text,introduceStr text,introduceRGB text,lightCode text,"
               "lightType text,version text,introduceImgPath text,bg0 text,bg1 text,bg2 text,bg3 text,bg4 text,"
               "bg5 text,bg6 text,bg7 text,bg8 text,bg9 text,bg10 text,bg11 text,bg12 text,bg13 text)",
               nullptr, nullptr, nullptr);
  sqlite3_exec(db, "begin", nullptr, nullptr, nullptr);
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db,
                     "insert into t (scenename,isDownload,tipStr,tipRGB,lightStr,lightRGB,introduceStr,introduceRGB,"
                     "lightCode,lightType,version,introduceImgPath,bg0,bg1,bg2,bg3,bg4,bg5,bg6,bg7,bg8,bg9,bg10,bg11,"
                     "bg12,bg13) values (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)",
                     -1, &insert, nullptr);
  for (int i = 0; i < scenes; ++i) {
    const QJsonObject r = sceneRecord(i);
    const QByteArray values[] = {"", "0", r.value("light_source").toString().toUtf8(), "",
                                 r.value("light_name").toString().toUtf8(), "", "", "",
                                 r.value("light_code").toString().toUtf8()};
    for (int c = 0; c < 26; ++c) {
      const QByteArray v = c < 9 ? values[c] : QByteArray("");
      sqlite3_bind_text(insert, c + 1, v.constData(), int(v.size()), SQLITE_TRANSIENT);
    }
    sqlite3_step(insert);
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  sqlite3_exec(db, "commit", nullptr, nullptr, nullptr);
  const double ms = clock.nsecsElapsed() / 1e6;
  sqlite3_close(db);
  return ms;
}

// The longest gap between two beats of a 1 ms timer on the main thread.
class Heartbeat {
public:
  Heartbeat() {
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(1);
    QObject::connect(&m_timer, &QTimer::timeout, [this] { beat(); });
  }
  void start() {
    m_longestNs = 0;
    m_clock.start();
    m_last = 0;
    m_timer.start();
  }
  double stop() {
    beat();
    m_timer.stop();
    return m_longestNs / 1e6;
  }

private:
  void beat() {
    const qint64 now = m_clock.nsecsElapsed();
    m_longestNs = std::max(m_longestNs, now - m_last);
    m_last = now;
  }
  QTimer m_timer;
  QElapsedTimer m_clock;
  qint64 m_last = 0;
  qint64 m_longestNs = 0;
};

HomePageVC* homeOf(AppDelegate& app) {
  auto* nav = qobject_cast<NavigationController*>(app.window()->rootViewController());
  return nav ? qobject_cast<HomePageVC*>(nav->rootViewController()) : nullptr;
}

// range(0): the number of scenes offered; range(1): 1 for the next start (every scene stored).
void BM_LargeCatalogueToCarousel(benchmark::State& state) {
  const int scenes = int(state.range(0));
  const bool again = state.range(1) != 0;
  QTemporaryDir data;
  QJsonArray records;
  for (int i = 0; i < scenes; ++i) records.append(sceneRecord(i));
  QFile catalogue(data.filePath("catalogue.json"));
  if (!catalogue.open(QIODevice::WriteOnly) || catalogue.write(QJsonDocument(records).toJson(QJsonDocument::Compact)) < 0) {
    state.SkipWithError("could not write the catalogue");
    return;
  }
  catalogue.close();
  devserver::DevServer::Options options;
  options.dataDir = data.path();
  options.kdfIterations = 1000;
  devserver::DevServer server(options);
  QString error;
  if (!server.start(&error)) {
    state.SkipWithError(qPrintable(error));
    return;
  }
  qputenv("KELVOR_SERVER_URL", server.url().toUtf8());

  auto& scheduler = Scheduler::instance();
  AppDelegate app;
  app.didFinishLaunchingWithOptions();
  scheduler.advance(AppDelegate::kLaunchHoldMs);
  static int account = 0;
  double stall = 0, ready = 0, reference = 0;
  int runs = 0;
  for (auto _ : state) {
    // A user of their own each time, so the catalogue starts empty (or, for the next start,
    // already holds every scene).
    const QString mobile = QString("139%1").arg(++account, 8, 10, QChar('0'));
    const qint64 id = server.addUser(mobile, "abc123");
    AppConfig::shareInstance().setMobile(mobile, "abc123", QString::number(id), server.createSession(id));
    if (again) {
      app.setUserLoginType(1);
      QElapsedTimer wait;
      wait.start();
      while ((!homeOf(app) || homeOf(app)->carousel()->allSceneCount() < 5 + scenes) && wait.elapsed() < 300000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    // The home is built first (its own cost, measured elsewhere); the catalogue's reply can only
    // come in after that, on the event loop the heartbeat shares.
    QElapsedTimer clock;
    clock.start();
    app.setUserLoginType(1);
    HomePageVC* home = homeOf(app);
    Heartbeat heartbeat;
    heartbeat.start();
    while (home && home->carousel()->allSceneCount() < 5 + scenes && clock.elapsed() < 300000) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
      scheduler.advance(0);
    }
    ready += clock.nsecsElapsed() / 1e6;
    stall = std::max(stall, heartbeat.stop());
    if (!home || home->carousel()->allSceneCount() != 5 + scenes) {
      state.SkipWithError("the carousel did not get every scene");
      return;
    }
    state.PauseTiming();
    reference += bareSqliteInsertMs(data.filePath("reference.db"), scenes);
    state.ResumeTiming();
    ++runs;
  }
  state.counters["stall_ms"] = stall;
  state.counters["ready_ms"] = ready / runs;
  state.counters["sqlite_ms"] = reference / runs;
  state.counters["ready_ratio"] = ready / reference;
  state.counters["peak_MB"] = peakRssKb() / 1024.0;
}
BENCHMARK(BM_LargeCatalogueToCarousel)
    ->ArgNames({"scenes", "next_start"})
    ->Args({10000, 0})
    ->Args({20000, 0})
    ->Args({40000, 0})
    ->Args({40000, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  // Keep the bench's settings, documents and keyring out of the user's own.
  QTemporaryDir home;
  isolateHome(home.path());
  qputenv("KELVOR_BLE_BACKEND", "simulated");
  qputenv("KELVOR_BLE_SIM_DEVICES", "none");
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QCoreApplication::setOrganizationName("Kelvor");
  QCoreApplication::setApplicationName("kelvor-bench");
  Scheduler::instance().setVirtualTime(true);
  UserDefaults::standard().setBool(HomePageVC::kGuideFlag, true);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
