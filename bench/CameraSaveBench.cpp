// A 12 MP camera shot from its JPEG bytes to the saved album file: decode, cut to the screen's
// area, for the front camera the rows-and-columns swap, JPEG encode, write. The same file and the
// same operations through libvips in one pipeline (in process) and through ImageMagick's convert
// (a child process), in the same run. Every side writes the same JPEG: quality 92 with 4:2:0
// chroma, as the app's encoder does (libvips and ImageMagick would pick 4:4:4 at this quality).
// Times are wall-clock: libvips works on its own threads and convert in another process. Each
// variant's "peak_MB" is the resident memory it added at its highest, measured once in a forked
// child. BM_ProcessOurs and BM_ProcessVips time the back camera's save as whole processes, this
// program's own "--save" mode against the vips command-line tool (convert is always a process);
// "cpu_ms" is the processor time the process took, steadier than wall time on a busy machine.
// libvips pulls in GLib, whose headers must come before Qt's keywords are defined.
#ifdef KELVOR_HAVE_VIPS
#include <vips/vips.h>
#endif

#include "support/IsolatedHome.h"
#include "media/CameraImageHelper.h"
#include "media/MyTesmaCameraVC.h"
#include "platform/photos/JpegCodec.h"
#include "platform/photos/JpegExif.h"
#include "platform/photos/PhotoLibrary.h"

#include <QApplication>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <vector>

using namespace platform;

namespace {

// A phone's 12 MP still, stored a quarter turn, and the 375 × 667 screen's area of it.
const QSize kStill(4032, 3024);
const QRect kCut(312, 181, 3720, 2662);

QString g_shotFile;  // set in a measuring child: the parent's shot

QTemporaryDir& scratch() {
  static QTemporaryDir dir;
  return dir;
}

// A photo-like picture (gradients, texture and noise, so it compresses as a photo does),
// stored landscape with EXIF orientation 6, written once.
QString shotFile() {
  if (!g_shotFile.isEmpty()) return g_shotFile;
  static const QString path = [] {
    QImage img(kStill, QImage::Format_RGB888);
    QRandomGenerator rng(12);
    for (int y = 0; y < img.height(); ++y) {
      uchar* row = img.scanLine(y);
      for (int x = 0; x < img.width(); ++x) {
        const int n = int(rng.bounded(24));
        row[3 * x] = uchar((x * 255 / img.width() + n) & 0xFF);
        row[3 * x + 1] = uchar(((y * 255 / img.height()) ^ (x >> 3)) + n / 2);
        row[3 * x + 2] = uchar(128 + ((x / 40 + y / 40) % 2) * 60 - n);
      }
    }
    const QString p = scratch().filePath("shot.jpg");
    QFile f(p);
    f.open(QIODevice::WriteOnly);
    f.write(JpegCodec::encode(img, 92, 6));
    return p;
  }();
  return path;
}

QByteArray readAll(const QString& path) {
  QFile f(path);
  f.open(QIODevice::ReadOnly);
  return f.readAll();
}

// The app's save path, as the camera helper and the screen run it on their workers.
bool oursOnce(bool front, const QString& out) {
  const QByteArray bytes = readAll(shotFile());
  const int exif = 6;
  OrientedImage shot(JpegCodec::decode(bytes), OrientedImage::fromExif(exif));
  const QRectF area(double(kCut.x()) / 4032, double(kCut.y()) / 3024, double(kCut.width()) / 4032,
                    double(kCut.height()) / 3024);
  OrientedImage cut = CameraImageHelper::cropImage(shot, area);
  shot = OrientedImage();
  if (front) cut = MyTesmaCameraVC::rotateUIImage(cut);
  const QByteArray jpeg = JpegCodec::encode(cut.bitmap(), JpegCodec::kDefaultQuality, OrientedImage::toExif(cut.orientation()));
  cut = OrientedImage();
  QFile f(out);
  return f.open(QIODevice::WriteOnly) && f.write(jpeg) == jpeg.size();
}

#ifdef KELVOR_HAVE_VIPS
bool vipsOnce(bool front, const QString& out) {
  VipsImage* in = nullptr;
  VipsImage* cut = nullptr;
  VipsImage* rot = nullptr;
  VipsImage* swapped = nullptr;
  const QByteArray source = shotFile().toUtf8();
  bool ok = vips_jpegload(source.constData(), &in, "access",
                          front ? VIPS_ACCESS_RANDOM : VIPS_ACCESS_SEQUENTIAL, nullptr) == 0 &&
            vips_extract_area(in, &cut, kCut.x(), kCut.y(), kCut.width(), kCut.height(), nullptr) == 0;
  VipsImage* last = cut;
  if (ok && front) {
    ok = vips_rot(cut, &rot, VIPS_ANGLE_D90, nullptr) == 0 &&
         vips_flip(rot, &swapped, VIPS_DIRECTION_HORIZONTAL, nullptr) == 0;
    last = swapped;
  }
  if (ok)
    ok = vips_jpegsave(last, out.toUtf8().constData(), "Q", JpegCodec::kDefaultQuality, "subsample_mode",
                       VIPS_FOREIGN_SUBSAMPLE_ON, nullptr) == 0;
  for (VipsImage* i : {swapped, rot, cut, in})
    if (i) g_object_unref(i);
  return ok;
}
#endif

// convert's arguments for the save of `source` into `out`.
QList<QByteArray> magickArgs(const QString& source, bool front, const QString& out) {
  QList<QByteArray> args{source.toUtf8(), "-crop",
                         QString("%1x%2+%3+%4").arg(kCut.width()).arg(kCut.height()).arg(kCut.x()).arg(kCut.y()).toUtf8(),
                         "+repage"};
  if (front) args << "-transpose";
  args << "-quality" << QByteArray::number(JpegCodec::kDefaultQuality) << "-sampling-factor" << "2x2" << out.toUtf8();
  return args;
}

long runMeasured(const QByteArray& program, const QList<QByteArray>& args, QByteArray* printed, double* cpuMs = nullptr);

double g_cpuMs = 0;  // processor time of the child processes of the current benchmark

bool runChild(const QByteArray& program, const QList<QByteArray>& args) {
  QByteArray printed;
  double cpu = 0;
  const bool ok = runMeasured(program, args, &printed, &cpu) >= 0;
  g_cpuMs += cpu;
  return ok;
}

bool magickOnce(bool front, const QString& out) {
  return runChild("/usr/bin/convert", magickArgs(shotFile(), front, out));
}

// The back camera's save as whole processes.
bool oursProcessOnce(bool, const QString& out) {
  return runChild("/proc/self/exe", {"--save", shotFile().toUtf8(), out.toUtf8()});
}
bool vipsProcessOnce(bool, const QString& out) {
  return runChild("/usr/bin/vips",
                  {"crop", shotFile().toUtf8(),
                   QString("%1[Q=%2,subsample-mode=on]").arg(out).arg(JpegCodec::kDefaultQuality).toUtf8(),
                   QByteArray::number(kCut.x()), QByteArray::number(kCut.y()), QByteArray::number(kCut.width()),
                   QByteArray::number(kCut.height())});
}

// Runs a program to its end; its peak resident memory (KB, whole process), what it printed and
// the processor time it took.
long runMeasured(const QByteArray& program, const QList<QByteArray>& args, QByteArray* printed, double* cpuMs) {
  // Everything the child needs is made before the fork: between fork and exec only calls that
  // take no lock are safe (libvips keeps threads running).
  std::vector<char*> argv{const_cast<char*>(program.constData())};
  for (const QByteArray& a : args) argv.push_back(const_cast<char*>(a.constData()));
  argv.push_back(nullptr);
  int fds[2];
  if (pipe(fds) != 0) return -1;
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], STDOUT_FILENO);
    close(fds[0]);
    execv(program.constData(), argv.data());
    _exit(127);
  }
  close(fds[1]);
  char buf[256];
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) printed->append(buf, n);
  close(fds[0]);
  int status = 0;
  rusage ru{};
  wait4(pid, &status, 0, &ru);
  if (cpuMs)
    *cpuMs = (ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) * 1e3 + (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e3;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? ru.ru_maxrss : -1;
}

// The memory a variant adds at its peak, in MB: for the in-process pipelines, a fresh copy of
// this program runs one pass and reports its own rise; for convert, the child's whole peak.
double peakMb(const QString& variant, bool front) {
  QByteArray printed;
  if (variant == "magick") {
    const long kb = runMeasured("/usr/bin/convert", magickArgs(shotFile(), front, scratch().filePath("peak.jpg")), &printed);
    return kb < 0 ? -1 : kb / 1024.0;
  }
  const long kb = runMeasured("/proc/self/exe",
                              {"--peak", variant.toUtf8(), front ? "1" : "0", shotFile().toUtf8()}, &printed);
  return kb < 0 ? -1 : printed.trimmed().toDouble() / 1024.0;
}

void run(benchmark::State& state, bool front, const QString& variant,
         const std::function<bool(bool, const QString&)>& once) {
  const QString out = scratch().filePath("out.jpg");
  shotFile();
  g_cpuMs = 0;
  for (auto _ : state) {
    if (!once(front, out)) {
      state.SkipWithError("the pipeline failed");
      return;
    }
  }
  if (g_cpuMs > 0) state.counters["cpu_ms"] = g_cpuMs / double(state.iterations());
  if (!variant.isEmpty()) state.counters["peak_MB"] = peakMb(variant, front);
}

void BM_Ours(benchmark::State& state) { run(state, state.range(0) == 1, "ours", &oursOnce); }
BENCHMARK(BM_Ours)->ArgName("front")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();

#ifdef KELVOR_HAVE_VIPS
void BM_Libvips(benchmark::State& state) { run(state, state.range(0) == 1, "vips", &vipsOnce); }
BENCHMARK(BM_Libvips)->ArgName("front")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();
#endif

void BM_ImageMagick(benchmark::State& state) { run(state, state.range(0) == 1, "magick", &magickOnce); }
BENCHMARK(BM_ImageMagick)->ArgName("front")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();

void BM_ProcessOurs(benchmark::State& state) { run(state, false, {}, &oursProcessOnce); }
BENCHMARK(BM_ProcessOurs)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();

void BM_ProcessVips(benchmark::State& state) { run(state, false, {}, &vipsProcessOnce); }
BENCHMARK(BM_ProcessVips)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();

// The whole save through the photo library (worker encode, file, index) from a decoded shot.
void BM_LibrarySave(benchmark::State& state) {
  const OrientedImage shot(JpegCodec::decode(readAll(shotFile())), OrientedImage::Right);
  for (auto _ : state) {
    bool done = false;
    PhotoLibrary::instance().saveImage(shot.bitmap(), 6, "Kelvor", [&](const QString&, const QString&) { done = true; });
    PhotoLibrary::instance().waitForWork();
    while (!done) QCoreApplication::processEvents();
  }
}
BENCHMARK(BM_LibrarySave)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && QByteArray(argv[1]) == "--save") {
    // One back-camera save as a process of its own: no application object, no libvips.
    g_shotFile = QString::fromLocal8Bit(argv[2]);
    return oursOnce(false, QString::fromLocal8Bit(argv[3])) ? 0 : 1;
  }
  QTemporaryDir home;
  isolateHome(home.path());
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
#ifdef KELVOR_HAVE_VIPS
  if (VIPS_INIT(argv[0])) return 1;
  vips_cache_set_max(0);  // every iteration does the work again
#endif
  if (argc == 5 && QByteArray(argv[1]) == "--peak") {
    // One pass of one in-process variant; prints the resident memory it added (KB).
    g_shotFile = QString::fromUtf8(argv[4]);
    const bool front = QByteArray(argv[3]) == "1";
    const QString out = scratch().filePath("peak.jpg");
    readAll(g_shotFile);  // the file's pages are not the pipeline's
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
#ifdef KELVOR_HAVE_VIPS
    const bool ok = QByteArray(argv[2]) == "vips" ? vipsOnce(front, out) : oursOnce(front, out);
#else
    const bool ok = oursOnce(front, out);
#endif
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    std::printf("%ld\n", after.ru_maxrss - before.ru_maxrss);
    return ok ? 0 : 1;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
