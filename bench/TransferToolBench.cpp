// The transfer tool as a whole program ("kelvor-transfer download", loading and sign-in included)
// against curl fetching the same files from the same local server, in the same run. The server
// and its cloud stand-in run in this process (not pinned); the tool and curl are child
// processes, alternating (tool, curl, tool, curl …), both pinned to the same cores with taskset
// and run under /usr/bin/time for their peak resident memory. curl is one process fetching every
// address three at once (the downloader's kMaxDownloadsAtOnce) into files in the same private
// folder as the tool's album, so on the same disk.
// Every round signs in fresh accounts in a fresh home, so every item is really fetched: first
// one with nothing to fetch (the empty run the peak memory is set against), then the one whose
// lists name the items, then curl. The tool has run once in that home before, untimed.
// The iteration time is the tool's median; "ratio" is the median of the pairs' tool/reference,
// the label lists every pair's.
// KELVOR_BENCH_ROUNDS (default 5) sets the rounds, KELVOR_BENCH_CORES (default "0,1") the cores,
// KELVOR_BENCH_TOOL the tool (another build of it, for a before and after).
#include "LocalServer.h"
#include "media/TesmaDownLoadManager.h"
#include "support/IsolatedHome.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

std::unique_ptr<devserver::DevServer> g_server;
QString g_work;  // the run's private folder
QString g_cores;
QString g_tool = KELVOR_TRANSFER_TOOL;  // KELVOR_BENCH_TOOL: another build of it, to compare
int g_rounds = 5;
constexpr const char* kPassword = "abc123";

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

double loadAverage() {
  QFile f("/proc/loadavg");
  return f.open(QIODevice::ReadOnly) ? f.readAll().split(' ').value(0).toDouble() : -1;
}

struct ChildRun {
  double seconds = -1;  // wall clock; -1 when it did not end
  qint64 peakKb = 0;
  int exitCode = -1;
  QByteArray out, err;
};

// Runs `program` pinned to the bench's cores under /usr/bin/time, which goes on both sides alike.
ChildRun runPinned(const QString& program, const QStringList& args) {
  const QString peakFile = QDir(g_work).filePath("peak");
  QProcess p;
  p.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
  QElapsedTimer t;
  t.start();
  p.start("taskset", QStringList{"-c", g_cores, "/usr/bin/time", "-f", "%M", "-o", peakFile, program} + args);
  ChildRun run;
  if (!p.waitForFinished(1800000)) {
    p.kill();
    p.waitForFinished();
    return run;
  }
  run.seconds = t.nsecsElapsed() / 1e9;
  run.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  run.out = p.readAllStandardOutput();
  QFile peak(peakFile);
  // time's last line is the figure ("Command exited with non-zero status" may come first).
  if (peak.open(QIODevice::ReadOnly)) run.peakKb = peak.readAll().trimmed().split('\n').last().toLongLong();
  run.err = p.readAllStandardError();
  return run;
}

void failed(benchmark::State& state, const char* what, const ChildRun& run) {
  std::fprintf(stderr, "%s\n%s\n", run.err.right(2000).constData(), what);
  state.SkipWithError(what);
}

int linesStartingWith(const QByteArray& out, const QByteArray& start) {
  int n = 0;
  for (const QByteArray& line : out.split('\n')) n += line.startsWith(start);
  return n;
}

// A fresh account whose lists name `photos` and `videos`; its phone number.
QString newAccount(const QStringList& photos, const QStringList& videos) {
  static int accounts = 0;
  const QString mobile = QString("137%1").arg(++accounts, 8, 10, QChar('0'));
  const qint64 id = g_server->addUser(mobile, kPassword);
  for (const QString& p : photos) g_server->addMedia(id, "img", p);
  for (const QString& v : videos) g_server->addMedia(id, "video", v);
  return mobile;
}

ChildRun runTool(const QString& mobile) {
  return runPinned(g_tool, {"download", "--mobile", mobile, "--password", kPassword});
}

// A fresh home for one round in which the tool has already run once: a first run makes the
// app's databases and settings, a cost a user pays once, so it is not what is measured.
std::unique_ptr<QTemporaryDir> freshHome() {
  auto home = std::make_unique<QTemporaryDir>(QDir(g_work).filePath("home-XXXXXX"));
  isolateHome(home->path());
  if (!home->isValid() || runTool(newAccount({}, {})).exitCode != 0) return nullptr;
  return home;
}

// The wall times of alternating pairs, the tool's and its reference's.
struct Pairs {
  double loadAtStart = loadAverage();
  std::vector<double> tool, reference, ratios;
  QString label = "pairs:";

  void add(double toolSeconds, double referenceSeconds) {
    tool.push_back(toolSeconds);
    reference.push_back(referenceSeconds);
    ratios.push_back(toolSeconds / referenceSeconds);
    label += QString(" %1").arg(ratios.back(), 0, 'f', 2);
  }
  void report(benchmark::State& state, const char* referenceName) const {
    state.counters["tool_s"] = median(tool);
    state.counters[referenceName] = median(reference);
    state.counters["ratio"] = median(ratios);
    state.counters["load_start"] = loadAtStart;
    state.counters["load_end"] = loadAverage();
    state.SetLabel(label.toStdString());
  }
};

// The rounds of one set: the items the lists name, which the stores have (`present`) or not.
void compare(benchmark::State& state, const QStringList& photos, const QStringList& videos, bool present) {
  const int items = int(photos.size() + videos.size());
  // curl's addresses are the ones the downloader builds from its bases.
  const QString curlDir = QDir(g_work).filePath("curl");
  const QString config = QDir(g_work).filePath("curl.conf");
  const QString addresses = QDir(g_work).filePath("addresses");
  {
    QFile f(config), a(addresses);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || !a.open(QIODevice::WriteOnly | QIODevice::Truncate))
      return state.SkipWithError("no curl config");
    auto add = [&](const QString& url, const QString& name) {
      f.write(QString("url = \"%1\"\noutput = \"%2\"\n").arg(url, QDir(curlDir).filePath(name)).toUtf8());
      a.write(url.toUtf8() + '\n');
    };
    for (const QString& p : photos) add(g_server->cloudUrl() + "/image/" + p, p);
    for (const QString& v : videos) add(g_server->cloudUrl() + "/video/tesma/" + v, v);
  }
  // -s alone leaves curl 7.88's progress meter of parallel transfers on.
  const QStringList curlArgs{"-sS", "--no-progress-meter", "--fail", "--parallel", "--parallel-immediate", "--parallel-max",
                             QString::number(TesmaDownLoadManager::kMaxDownloadsAtOnce), "-w", "%{http_code}\\n",
                             "-K", config};
  Pairs pairs;
  // Where nothing is stored, also plain Qt asking for the same addresses: what Qt's network
  // stack costs by itself, without anything of the downloader around it.
  std::vector<double> plainQt, overPlainQt;
  std::vector<double> empty;
  double toolPeakMb = 0, emptyPeakMb = 0, overEmptyMb = 0;
  for (auto _ : state) {
    for (int round = 0; round < g_rounds; ++round) {
      const auto home = freshHome();
      if (!home) return state.SkipWithError("the tool's first run failed");
      const ChildRun none = runTool(newAccount({}, {}));
      if (none.exitCode != 0) return failed(state, "the tool's empty run failed", none);
      const ChildRun ours = runTool(newAccount(photos, videos));
      const bool allEnded = present ? ours.exitCode == 0 && linesStartingWith(ours.out, "saved ") == items
                                    : ours.exitCode == 1 && linesStartingWith(ours.out, "not saved ") == items;
      if (!allEnded) return failed(state, "the tool did not end every item as expected", ours);

      QDir().mkpath(curlDir);
      const ChildRun theirs = runPinned("curl", curlArgs);
      const QByteArray code = present ? "200" : "404";
      if (theirs.seconds < 0 || linesStartingWith(theirs.out, code) != items)
        return failed(state, "curl did not end every item as expected", theirs);
      QDir(curlDir).removeRecursively();

      pairs.add(ours.seconds, theirs.seconds);
      if (!present) {
        const ChildRun qt = runPinned(KELVOR_PLAIN_QT_FETCH, {addresses, QString::number(TesmaDownLoadManager::kMaxDownloadsAtOnce)});
        if (qt.seconds < 0 || linesStartingWith(qt.out, "404") != items) return failed(state, "plain Qt did not end every item", qt);
        plainQt.push_back(qt.seconds);
        overPlainQt.push_back(ours.seconds / qt.seconds);
      }
      empty.push_back(none.seconds);
      toolPeakMb = std::max(toolPeakMb, ours.peakKb / 1024.0);
      emptyPeakMb = std::max(emptyPeakMb, none.peakKb / 1024.0);
      overEmptyMb = std::max(overEmptyMb, (ours.peakKb - none.peakKb) / 1024.0);
    }
    state.SetIterationTime(median(pairs.tool));
  }
  pairs.report(state, "curl_s");
  state.counters["empty_s"] = median(empty);
  if (!plainQt.empty()) {
    state.counters["plain_qt_s"] = median(plainQt);
    state.counters["ratio_to_plain_qt"] = median(overPlainQt);
  }
  state.counters["tool_peak_MB"] = toolPeakMb;
  state.counters["empty_peak_MB"] = emptyPeakMb;
  state.counters["peak_over_empty_MB"] = overEmptyMb;
}

// `count` videos of `mb` MB that the stores have; they go again afterwards.
void compareVideos(benchmark::State& state, const QString& prefix, int count, int mb) {
  const QStringList videos = storeVideos(*g_server, prefix, count, mb);
  if (videos.isEmpty()) return state.SkipWithError("the videos could not be stored");
  compare(state, {}, videos, true);
  for (const QString& v : videos) QFile::remove(g_server->cloud().videoPath("tesma", v));
}

void BM_ToolDownload4x250MB(benchmark::State& state) { compareVideos(state, "big", 4, 250); }
BENCHMARK(BM_ToolDownload4x250MB)->Iterations(1)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_ToolVideos5x50MB(benchmark::State& state) { compareVideos(state, "clip", 5, 50); }
BENCHMARK(BM_ToolVideos5x50MB)->Iterations(1)->Unit(benchmark::kMillisecond)->UseManualTime();

// Every item answered 404: what is measured is the run around the fetches.
void BM_ToolAbsentItems3000Plus3000(benchmark::State& state) {
  QStringList photos, videos;
  for (int i = 0; i < 3000; ++i) {
    photos << QString("absent-%1.jpg").arg(i);
    videos << QString("absent-%1.mov").arg(i);
  }
  compare(state, photos, videos, false);
}
BENCHMARK(BM_ToolAbsentItems3000Plus3000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseManualTime();

// Nothing to fetch, against the tool started and ended at once ("--help": loading the program
// and making its QApplication), alternating, in a fresh home each round (its first run untimed).
void BM_ToolNothingToFetch(benchmark::State& state) {
  Pairs pairs;
  double peakMb = 0, startedPeakMb = 0;
  for (auto _ : state) {
    for (int round = 0; round < g_rounds; ++round) {
      const auto home = freshHome();
      if (!home) return state.SkipWithError("the tool's first run failed");
      const ChildRun none = runTool(newAccount({}, {}));
      const ChildRun help = runPinned(g_tool, {"--help"});
      if (none.exitCode != 0) return failed(state, "the tool's empty run failed", none);
      if (help.exitCode != 0) return failed(state, "the tool's start failed", help);
      pairs.add(none.seconds, help.seconds);
      peakMb = std::max(peakMb, none.peakKb / 1024.0);
      startedPeakMb = std::max(startedPeakMb, help.peakKb / 1024.0);
    }
    state.SetIterationTime(median(pairs.tool));
  }
  pairs.report(state, "started_s");
  state.counters["tool_peak_MB"] = peakMb;
  state.counters["started_peak_MB"] = startedPeakMb;
}
BENCHMARK(BM_ToolNothingToFetch)->Iterations(1)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QTemporaryDir work;  // made by mkdtemp (0700), removed at the end
  if (!work.isValid()) return 1;
  g_work = work.path();
  g_cores = qEnvironmentVariable("KELVOR_BENCH_CORES", "0,1");
  g_tool = qEnvironmentVariable("KELVOR_BENCH_TOOL", g_tool);
  const int rounds = qEnvironmentVariableIntValue("KELVOR_BENCH_ROUNDS");
  if (rounds > 0) g_rounds = rounds;
  g_server = startLocalServer(QDir(g_work).filePath("srv"));
  if (!g_server) return 1;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  g_server.reset();
  return 0;
}
