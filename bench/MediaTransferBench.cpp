// The media uploader against the local server and its cloud stand-in on loopback: an album of
// photos (12 MP originals, sent as full-screen JPEGs) and 50 MB videos. Throughput is bytes that
// reached the stores per second; peak resident memory is read after a small album and again
// after a large one, so a growth with the number of items would show as a gap between the two.
// BM_Videos5x50MB moves five 50 MB videos up (the uploader) and down (the downloader) and, in the
// same run against the same stand-in, the same files with curl: the same multipart form up, the
// same addresses down, as many transfers at once as the app runs. "up_ratio" and "down_ratio"
// are our time over curl's. Everything waits in a real event loop, as the app does.
// BM_Download4x250MB lets the media downloader fetch four 250 MB videos the list names and save
// them into the album, and curl fetch the same four into files, three at once as the app, in the
// same run; "peak_delta_MB" is the process's peak resident memory during that download over its
// peak during a download run with nothing to fetch (the peak is reset before each), and
// "main_stall_ms" the longest the main thread did not get to a 10 ms timer meanwhile.
#include "LocalServer.h"
#include "PeakRss.h"
#include "app/AppConfig.h"
#include "common/Helpers.h"
#include "devserver/CloudStandIn.h"
#include "devserver/DevServer.h"
#include "media/TesmaDownLoadManager.h"
#include "media/TesmaUpLoadManager.h"
#include "platform/foundation/Scheduler.h"
#include "platform/foundation/WorkLimiter.h"
#include "platform/net/FileDownloader.h"
#include "platform/net/ImageLoader.h"
#include "platform/foundation/Config.h"
#include "platform/photos/PhotoLibrary.h"
#include "support/IsolatedHome.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <memory>

using platform::PhotoLibrary;

namespace {

std::unique_ptr<devserver::DevServer> g_server;
QTemporaryDir* g_dir = nullptr;

// Runs the event loop until `done` holds or the time is out; `done` is looked at whenever
// check() is called (from the signals and callbacks the caller waits on).
class Wait {
public:
  explicit Wait(std::function<bool()> done) : m_done(std::move(done)) {}
  void check() {
    if (m_done()) m_loop.quit();
  }
  bool run(int timeoutMs) {
    if (m_done()) return true;
    QTimer::singleShot(timeoutMs, &m_loop, [this] { m_loop.quit(); });
    m_loop.exec();
    return m_done();
  }

private:
  std::function<bool()> m_done;
  QEventLoop m_loop;
};

qint64 storedBytes() {
  qint64 n = 0;
  for (const QString& sub : {"image", "video/tesma"})
    for (const QFileInfo& f : QDir(QDir(g_dir->path()).filePath("srv/cloud/" + sub)).entryInfoList(QDir::Files)) n += f.size();
  return n;
}

// A new user whose album holds `photos` 12 MP pictures and `videos` files of `videoMb` MB.
void signInWithAlbum(const QString& mobile, int photos, int videos, int videoMb) {
  const qint64 id = g_server->addUser(mobile, "abc123");
  AppConfig::shareInstance().setMobile(mobile, "abc123", QString::number(id), g_server->createSession(id));
  AppConfig::shareInstance().setLoginType(1);
  const QString album = Helpers::returnAlbumNameWithUid();
  QImage picture(4032, 3024, QImage::Format_RGB32);
  picture.fill(QColor(40, 120, 200));
  QByteArray jpeg;
  {
    QBuffer b(&jpeg);
    b.open(QIODevice::WriteOnly);
    picture.save(&b, "JPEG", 90);
  }
  int saved = 0;
  Wait wait([&] { return saved == photos + videos; });
  auto onSaved = [&](const QString&, const QString&) {
    ++saved;
    wait.check();
  };
  for (int i = 0; i < photos; ++i) PhotoLibrary::instance().saveImageData(jpeg, album, onSaved);
  const QString source = QDir(g_dir->path()).filePath("clip.mov");
  {
    QFile f(source);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    QByteArray piece(1 << 20, 0);
    QRandomGenerator gen(1);
    for (int mb = 0; mb < videoMb; ++mb) {
      for (char& c : piece) c = char(gen.bounded(256));
      f.write(piece);
    }
  }
  for (int i = 0; i < videos; ++i) PhotoLibrary::instance().saveVideo(source, album, onSaved);
  if (!wait.run(600000)) std::abort();
}

// Runs the uploader once; false when it did not end in time or ended with an error.
bool uploadRun(int* walkedOut = nullptr) {
  auto& up = TesmaUpLoadManager::shareInstance();
  int walked = -1;
  bool ended = false;
  QString error;
  Wait wait([&] { return ended; });
  QObject scope;
  QObject::connect(&up, &TesmaUpLoadManager::walkFinished, &scope, [&](int n) { walked = n; });
  QObject::connect(&up, &TesmaUpLoadManager::runEnded, &scope, [&](const QString& e) {
    ended = true;
    error = e;
    wait.check();
  });
  up.upLoadImagesWhichUnload();
  const bool ok = wait.run(900000) && error.isEmpty();
  if (walkedOut) *walkedOut = walked;
  return ok;
}

void uploadAlbum(benchmark::State& state, int photos, int videos) {
  static int users = 0;
  for (auto _ : state) {
    state.PauseTiming();
    signInWithAlbum(QString("1380000%1").arg(1000 + users++), photos, videos, 50);
    const qint64 bytesBefore = storedBytes();
    int walked = -1;
    state.ResumeTiming();
    if (!uploadRun(&walked)) state.SkipWithError("the upload did not finish");
    state.PauseTiming();
    state.SetBytesProcessed(state.bytes_processed() + storedBytes() - bytesBefore);
    state.counters["items"] = walked;
    state.counters["peak_rss_MB"] = double(peakRssKb()) / 1024.0;
    state.ResumeTiming();
  }
}

// Runs curl once per transfer (each with its own arguments), as many at once as the app runs
// transfers; the seconds all took, or -1 when one failed.
double curlAll(const QList<QStringList>& transfers) {
  QElapsedTimer t;
  t.start();
  int next = 0, running = 0, failed = 0;
  Wait wait([&] { return next == transfers.size() && running == 0; });
  std::function<void()> startMore = [&] {
    while (running < TesmaUpLoadManager::kMaxUploadsAtOnce && next < transfers.size()) {
      auto* p = new QProcess;
      ++running;
      QObject::connect(p, &QProcess::finished, p, [&, p](int code, QProcess::ExitStatus status) {
        if (status != QProcess::NormalExit || code != 0) {
          ++failed;
          std::fprintf(stderr, "curl: %s\n", p->readAllStandardError().constData());
        }
        p->deleteLater();
        --running;
        startMore();
        wait.check();
      });
      p->start("curl", QStringList{"-sS", "--fail"} + transfers.at(next++));
    }
  };
  startMore();
  if (!wait.run(900000) || failed) return -1;
  return t.nsecsElapsed() / 1e9;
}

struct DownloadRun;
bool downloadRun(const QString& session, const QStringList& photos, const QStringList& videos, DownloadRun* out);

// A new account signed in; its session.
QString signInNewUser(const QString& mobile) {
  const qint64 id = g_server->addUser(mobile, "abc123");
  const QString session = g_server->createSession(id);
  AppConfig::shareInstance().setMobile(mobile, "abc123", QString::number(id), session);
  AppConfig::shareInstance().setLoginType(1);
  return session;
}

QStringList storedVideos() {
  return QDir(QDir(g_dir->path()).filePath("srv/cloud/video/tesma")).entryList(QDir::Files, QDir::Name);
}

void BM_Videos5x50MB(benchmark::State& state) {
  static_assert(TesmaUpLoadManager::kMaxUploadsAtOnce == TesmaDownLoadManager::kMaxDownloadsAtOnce);
  static int users = 0;
  constexpr int kVideos = 5;
  const QString cloud = g_server->cloudUrl();
  const QString storeDir = QDir(g_dir->path()).filePath("srv/cloud/video/tesma");
  for (auto _ : state) {
    signInWithAlbum(QString("1390000%1").arg(1000 + users++), 0, kVideos, 50);
    const QStringList before = storedVideos();
    QElapsedTimer t;
    t.start();
    if (!uploadRun()) return state.SkipWithError("the upload did not finish");
    const double upOurs = t.nsecsElapsed() / 1e9;
    QStringList ours = storedVideos();
    for (const QString& name : before) ours.removeAll(name);
    if (ours.size() != kVideos) return state.SkipWithError("the upload did not store every video");

    // curl sends the same files in the same form, under names of its own.
    QString token;
    bool answered = false;
    Wait tokenWait([&] { return answered; });
    TesmaUpLoadManager::shareInstance().getUploadTokenFromServeComplete([&](const QString&, const QString& video) {
      token = video;
      answered = true;
      tokenWait.check();
    });
    if (!tokenWait.run(60000) || token.isEmpty()) return state.SkipWithError("no upload token");
    // curl writes what it downloads to files on the same disk, as the downloader does.
    const QString curlDir = QDir(g_dir->path()).filePath("curl");
    QDir().mkpath(curlDir);
    QList<QStringList> uploads, downloads;
    for (int i = 0; i < kVideos; ++i) {
      const QString source = QDir(storeDir).filePath(ours.at(i));
      uploads << QStringList{"-o", "/dev/null", "-F", "appid=" + platform::Config::value("cloud.video.appid", "10000000"),
                             "-F", "sign=" + token, "-F", "bucket=tesma", "-F", "path=/", "-F",
                             QString("file=@%1;type=video/quicktime;filename=curl-%2-%3.mov").arg(source).arg(users).arg(i),
                             cloud + "/video/upload"};
      downloads << QStringList{"-o", QDir(curlDir).filePath(ours.at(i)), cloud + "/video/tesma/" + ours.at(i)};
    }
    const double upCurl = curlAll(uploads);

    // Another account downloads them: this library knows them as its own uploads.
    const QString session = signInNewUser(QString("1350000%1").arg(1000 + users));
    t.restart();
    if (!downloadRun(session, {}, ours, nullptr)) return state.SkipWithError("the download did not bring every video");
    const double downOurs = t.nsecsElapsed() / 1e9;
    const double downCurl = curlAll(downloads);
    if (upCurl < 0 || downCurl < 0) return state.SkipWithError("curl failed");

    const double mb = kVideos * 50.0 * 1048576 / 1e6;
    state.counters["up_ours_MBps"] = mb / upOurs;
    state.counters["up_curl_MBps"] = mb / upCurl;
    state.counters["up_ratio"] = upOurs / upCurl;
    state.counters["down_ours_MBps"] = mb / downOurs;
    state.counters["down_curl_MBps"] = mb / downCurl;
    state.counters["down_ratio"] = downOurs / downCurl;
    // The stand-in's disk is not what is measured: what this round stored goes.
    for (const QString& name : storedVideos()) QFile::remove(QDir(storeDir).filePath(name));
    QDir(curlDir).removeRecursively();
  }
}

// Starts the process's peak resident memory again from what it holds now.
void resetPeakRss() {
  QFile f("/proc/self/clear_refs");
  if (f.open(QIODevice::WriteOnly)) f.write("5");
}

// What a download run came to.
struct DownloadRun {
  int saved = 0, failed = 0;
  qint64 longestStallMs = 0;  // how late a 10 ms timer on the main thread came at the most
};

// One download run of the lists `photos` and `videos` name; false when it did not end, or did
// not save every item when `out` is null.
bool downloadRun(const QString& session, const QStringList& photos, const QStringList& videos, DownloadRun* out) {
  auto reply = [&](const char* key, const QStringList& paths) {
    QJsonArray items;
    for (const QString& p : paths) items.append(QJsonObject{{key, p}});
    const QJsonObject body{{"code", 1}, {"data", items}, {"login_state", 1}, {"session_id", session}};
    return devserver::DevServer::CannedReply{200, "text/html", QJsonDocument(body).toJson(QJsonDocument::Compact)};
  };
  g_server->setCannedReply("/app/mirror/mirror_img", reply("img_path", photos));
  g_server->setCannedReply("/app/mirror/mirror_video", reply("video_path", videos));
  auto& down = TesmaDownLoadManager::shareInstace();
  bool ended = false;
  DownloadRun run;
  QString error;
  Wait wait([&] { return ended; });
  QObject scope;
  QObject::connect(&down, &TesmaDownLoadManager::itemEnded, &scope, [&](const QUrl&, bool ok, const QString&) {
    ++(ok ? run.saved : run.failed);
  });
  QObject::connect(&down, &TesmaDownLoadManager::runEnded, &scope, [&](const QString& e) {
    ended = true;
    error = e;
    wait.check();
  });
  QElapsedTimer beat;
  beat.start();
  QTimer ticker;
  QObject::connect(&ticker, &QTimer::timeout, &scope, [&] { run.longestStallMs = qMax(run.longestStallMs, beat.restart() - 10); });
  ticker.start(10);
  down.downLoadImagesWithTimeStamp(0, {});
  const bool ok = wait.run(900000) && error.isEmpty();
  g_server->clearCannedReplies();
  if (out) *out = run;
  return ok && (out || run.saved == photos.size() + videos.size());
}

void BM_Download4x250MB(benchmark::State& state) {
  constexpr int kVideos = 4;
  constexpr int kMb = 250;
  static int users = 0;
  const QStringList names = storeVideos(*g_server, "big", kVideos, kMb);
  if (names.isEmpty()) return state.SkipWithError("the videos could not be stored");
  for (auto _ : state) {
    const QString session = signInNewUser(QString("1360000%1").arg(1000 + users++));

    resetPeakRss();
    const qint64 idleBefore = peakRssKb();
    if (!downloadRun(session, {}, {}, nullptr)) return state.SkipWithError("the empty run did not end");
    const qint64 emptyPeak = peakRssKb();

    resetPeakRss();
    DownloadRun run;
    QElapsedTimer t;
    t.start();
    if (!downloadRun(session, {}, names, &run) || run.saved != kVideos)
      return state.SkipWithError("the download did not bring every video");
    const qint64 stall = run.longestStallMs;
    const double ours = t.nsecsElapsed() / 1e9;
    const qint64 fullPeak = peakRssKb();

    const QString curlDir = QDir(g_dir->path()).filePath("curl");
    QDir().mkpath(curlDir);
    QList<QStringList> downloads;
    for (const QString& name : names)
      downloads << QStringList{"-o", QDir(curlDir).filePath(name), g_server->cloudUrl() + "/video/tesma/" + name};
    const double curl = curlAll(downloads);
    if (curl < 0) return state.SkipWithError("curl failed");
    QDir(curlDir).removeRecursively();
    // What came down goes, so rounds do not fill the disk.
    const auto assets = PhotoLibrary::instance().assets(PhotoLibrary::instance().album(Helpers::returnAlbumNameWithUid()));
    for (const auto& a : assets) QFile::remove(a.filePath());

    const double mb = kVideos * kMb * 1048576.0 / 1e6;
    state.counters["idle_MB"] = idleBefore / 1024.0;
    state.counters["empty_peak_MB"] = emptyPeak / 1024.0;
    state.counters["full_peak_MB"] = fullPeak / 1024.0;
    state.counters["peak_delta_MB"] = (fullPeak - emptyPeak) / 1024.0;
    state.counters["down_ours_MBps"] = mb / ours;
    state.counters["down_curl_MBps"] = mb / curl;
    state.counters["down_ratio"] = ours / curl;
    state.counters["main_stall_ms"] = double(stall);
  }
  for (const QString& name : names) QFile::remove(g_server->cloud().videoPath("tesma", name));
}

// 3 000 photos and 3 000 videos listed that the stores do not have (each answered 404), so
// what is measured is the run around the fetches: lists, claims, records. The reference is the
// same number of absent items of the same kinds fetched by the same loaders, as many at once,
// with nothing claimed or recorded, in the same run; "ratio" is ours over it.
void BM_AbsentItems3000Plus3000(benchmark::State& state) {
  constexpr int kEach = 3000;
  static int round = 0;
  for (auto _ : state) {
    ++round;
    const QString session = signInNewUser(QString("1340000%1").arg(1000 + round));
    auto names = [](const QString& side, const char* ext) {
      QStringList list;
      for (int i = 0; i < kEach; ++i) list << QString("absent-%1-%2-%3.%4").arg(side).arg(round).arg(i).arg(ext);
      return list;
    };
    QElapsedTimer t;
    t.start();
    DownloadRun run;
    if (!downloadRun(session, names("ours", "jpg"), names("ours", "mov"), &run) || run.failed != 2 * kEach)
      return state.SkipWithError("the run did not end every item");
    const double ours = t.nsecsElapsed() / 1e9;

    // The same fetches without the run around them.
    QObject scope;
    platform::WorkLimiter limiter(TesmaDownLoadManager::kMaxDownloadsAtOnce, &scope);
    platform::FileDownloader files(&scope);
    QTemporaryDir into;
    files.setDestinationDirectory(into.path());
    int answered = 0;
    Wait wait([&] { return answered == 2 * kEach; });
    const QString cloud = g_server->cloudUrl();
    t.restart();
    for (const QString& photo : names("reference", "jpg")) {
      limiter.enqueue([&, url = QUrl(cloud + "/image/" + photo)](std::function<void()> done) {
        platform::ImageLoader::shared().downloadImage(url, [&, done](const QImage&, const QString&, bool) {
          platform::Scheduler::instance().post([&, done] {
            done();
            ++answered;
            wait.check();
          }, &scope);
        });
      });
    }
    for (const QString& video : names("reference", "mov")) {
      limiter.enqueue([&, url = QUrl(cloud + "/video/tesma/" + video)](std::function<void()> done) {
        files.download(url, [&, done](const QString&, const QString&) {
          done();
          ++answered;
          wait.check();
        });
      });
    }
    if (!wait.run(900000)) return state.SkipWithError("the reference did not end");
    const double reference = t.nsecsElapsed() / 1e9;
    state.counters["ours_s"] = ours;
    state.counters["reference_s"] = reference;
    state.counters["ratio"] = ours / reference;
    state.counters["main_stall_ms"] = double(run.longestStallMs);
  }
}

}  // namespace

BENCHMARK(BM_AbsentItems3000Plus3000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK(BM_Download4x250MB)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK(BM_Videos5x50MB)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

static void BM_UploadSmallAlbum(benchmark::State& state) { uploadAlbum(state, 50, 1); }
BENCHMARK(BM_UploadSmallAlbum)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

static void BM_UploadLargeAlbum(benchmark::State& state) { uploadAlbum(state, 200, 5); }
BENCHMARK(BM_UploadLargeAlbum)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
  QTemporaryDir home;
  isolateHome(home.path());
  qputenv("QT_QPA_PLATFORM", "offscreen");
  qputenv("KELVOR_SECURE_STORE", "memory");
  QApplication app(argc, argv);
  QTemporaryDir dir;
  g_dir = &dir;
  g_server = startLocalServer(dir.filePath("srv"));
  if (!g_server) return 1;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  g_server.reset();
  return 0;
}
