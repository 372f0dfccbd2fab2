// The media uploader against the local server and its cloud stand-in on loopback: an album of
// photos (12 MP originals, sent as full-screen JPEGs) and 50 MB videos. Throughput is bytes that
// reached the stores per second; peak resident memory is read after a small album and again
// after a large one, so a growth with the number of items would show as a gap between the two.
#include "PeakRss.h"
#include "app/AppConfig.h"
#include "common/Helpers.h"
#include "devserver/CloudStandIn.h"
#include "devserver/DevServer.h"
#include "media/TesmaUpLoadManager.h"
#include "platform/foundation/Scheduler.h"
#include "platform/photos/PhotoLibrary.h"
#include "support/IsolatedHome.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <memory>

using platform::PhotoLibrary;

namespace {

std::unique_ptr<devserver::DevServer> g_server;
QTemporaryDir* g_dir = nullptr;

bool spin(const std::function<bool()>& done, int timeoutMs) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > timeoutMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    platform::Scheduler::instance().advance(0);
    QThread::msleep(1);
  }
  return true;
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
  for (int i = 0; i < photos; ++i)
    PhotoLibrary::instance().saveImageData(jpeg, album, [&](const QString&, const QString&) { ++saved; });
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
  for (int i = 0; i < videos; ++i)
    PhotoLibrary::instance().saveVideo(source, album, [&](const QString&, const QString&) { ++saved; });
  spin([&] { return saved == photos + videos; }, 600000);
}

void uploadAlbum(benchmark::State& state, int photos, int videos) {
  static int users = 0;
  for (auto _ : state) {
    state.PauseTiming();
    signInWithAlbum(QString("1380000%1").arg(1000 + users++), photos, videos, 50);
    auto& up = TesmaUpLoadManager::shareInstance();
    int reported = 0, walked = -1;
    QObject scope;
    QObject::connect(&up, &TesmaUpLoadManager::walkFinished, &scope, [&](int n) { walked = n; });
    QObject::connect(&up, &TesmaUpLoadManager::itemReported, &scope, [&](const QString&, bool) { ++reported; });
    const qint64 bytesBefore = [] {
      qint64 n = 0;
      for (const QString& sub : {"image", "video/tesma"})
        for (const QFileInfo& f : QDir(QDir(g_dir->path()).filePath("srv/cloud/" + sub)).entryInfoList(QDir::Files)) n += f.size();
      return n;
    }();
    state.ResumeTiming();
    up.upLoadImagesWhichUnload();
    if (!spin([&] { return walked >= 0 && up.pendingCount() == 0 && reported >= walked; }, 900000))
      state.SkipWithError("the upload did not finish");
    state.PauseTiming();
    qint64 bytes = -bytesBefore;
    for (const QString& sub : {"image", "video/tesma"})
      for (const QFileInfo& f : QDir(QDir(g_dir->path()).filePath("srv/cloud/" + sub)).entryInfoList(QDir::Files)) bytes += f.size();
    state.SetBytesProcessed(state.bytes_processed() + bytes);
    state.counters["items"] = walked;
    state.counters["peak_rss_MB"] = double(peakRssKb()) / 1024.0;
    state.ResumeTiming();
  }
}

}  // namespace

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
  devserver::DevServer::Options options;
  options.dataDir = dir.filePath("srv");
  options.kdfIterations = 2000;
  g_server = std::make_unique<devserver::DevServer>(options);
  if (!g_server->start()) return 1;
  qputenv("KELVOR_SERVER_URL", g_server->url().toUtf8());
  qputenv("KELVOR_CLOUD_IMAGE_UPLOAD_URL", (g_server->cloudUrl() + "/image/upload").toUtf8());
  qputenv("KELVOR_CLOUD_VIDEO_UPLOAD_URL", (g_server->cloudUrl() + "/video/upload").toUtf8());
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  g_server.reset();
  return 0;
}
