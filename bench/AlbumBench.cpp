// The album at scale: 10 000 assets listed and sectioned by the browser's path against a raw
// SQLite select of the same rows in the same run; peak resident memory while the grid scrolls
// from top to bottom through all of them; the share watermark and JPEG of a 12 MP photo against
// libvips doing the same, both writing quality 100 with 4:2:0 chroma as the share does.
// glib names a field "signals", which Qt defines as a keyword: libvips comes first.
#include <vips/vips.h>

#include "PeakRss.h"
#include "common/Helpers.h"
#include "media/PhotoAssetModel.h"
#include "media/PhotoBrowserVC.h"
#include "platform/foundation/Scheduler.h"
#include "platform/photos/JpegCodec.h"
#include "platform/photos/PhotoLibrary.h"
#include "platform/photos/ThumbnailCache.h"
#include "platform/ui/Image.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "support/IsolatedHome.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUuid>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <vector>

using namespace platform;

namespace {
// The album size: fillAlbum writes this many photos, and BM_ListAndSection10k skips with an error
// when either path returns a different count.
constexpr int kAssets = 10000;

// Starts a new peak: the kernel forgets the high-water mark so far.
void resetPeakRss() {
  QFile f("/proc/self/clear_refs");
  if (f.open(QIODevice::WriteOnly)) f.write("5");
}

// fillAlbum and rawSelect both open this file directly, not through the library, so both depend on
// the application and organisation names that main sets first.
QString databasePath() {
  return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + "/PhotoLibrary.db";
}

// 10 000 small photos over about a year, written as files and indexed in one transaction (the
// library's own save path would take minutes for this many).
void fillAlbum() {
  PhotoLibrary& library = PhotoLibrary::instance();
  // The benchmarks need this album, so a failed add ends the program at once instead of measuring
  // an empty album.
  const auto album = library.addAlbum(PhotoBrowserVC::kAlbumTitle);
  if (!album) std::abort();
  // One 64 × 48 picture is refilled and encoded for every asset, so no large image is held across
  // the loop.
  QImage picture(64, 48, QImage::Format_RGB32);
  sqlite3* db = nullptr;
  sqlite3_open(databasePath().toUtf8().constData(), &db);
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt* insert = nullptr;
  // The statement is prepared once and reused for all rows, with sqlite3_reset between steps; only
  // id, album, file and created change per row.
  sqlite3_prepare_v2(db,
                     "INSERT INTO assets (id, album, file, ext, type, created, duration, orientation, width, height)"
                     " VALUES (?, ?, ?, 'JPG', 'ALAssetTypePhoto', ?, NULL, 1, 64, 48)",
                     -1, &insert, nullptr);
  const QDir root(library.rootPath());
  // Each row's created is start + i × 3 000 000 ms; for example i = 2 gives 100 minutes after
  // start, and i = 9999 gives about 347 days after it.
  const qint64 start = QDateTime(QDate(2025, 1, 1), QTime(8, 0)).toMSecsSinceEpoch();
  for (int i = 0; i < kAssets; ++i) {
    // The hue cycles every 360 photos, so consecutive files differ in colour.
    picture.fill(QColor::fromHsv(i % 360, 200, 200));
    // The number is zero-padded to five digits, giving IMG_00000.jpg through IMG_09999.jpg.
    const QString path = QDir(album->path).filePath(QString("IMG_%1.jpg").arg(i, 5, 10, QChar('0')));
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(JpegCodec::encode(picture, 80));
    file.close();
    const QByteArray id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toUtf8();
    // The file column holds the path relative to the library root, not the absolute path.
    const QByteArray rel = root.relativeFilePath(path).toUtf8();
    // SQLITE_TRANSIENT makes SQLite take its own copy, because id and rel are destroyed at the end
    // of each loop pass.
    sqlite3_bind_text(insert, 1, id.constData(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int64(insert, 2, album->id);
    sqlite3_bind_text(insert, 3, rel.constData(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int64(insert, 4, start + qint64(i) * 3000 * 1000);  // 50 minutes apart
    sqlite3_step(insert);
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(db);
}

// The same rows, read straight into plain records.
struct RawRow {
  std::string id, file, ext, type;
  qint64 created;
  int orientation, width, height;
};
size_t rawSelect(qint64 albumId) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(databasePath().toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* q = nullptr;
  // Columns are read by position: text from 1, 3, 4 and 5, integers from 6, 8, 9 and 10.
  sqlite3_prepare_v2(db, "SELECT * FROM assets WHERE album = ? ORDER BY seq", -1, &q, nullptr);
  sqlite3_bind_int64(q, 1, albumId);
  std::vector<RawRow> rows;
  while (sqlite3_step(q) == SQLITE_ROW) {
    auto text = [&](int c) { return std::string(reinterpret_cast<const char*>(sqlite3_column_text(q, c))); };
    rows.push_back({text(1), text(3), text(4), text(5), sqlite3_column_int64(q, 6), sqlite3_column_int(q, 8),
                    sqlite3_column_int(q, 9), sqlite3_column_int(q, 10)});
  }
  sqlite3_finalize(q);
  sqlite3_close(db);
  // Only the count is returned, but every row is still built into a record, so the raw side pays
  // for materialising rows as the browser side does.
  return rows.size();
}

void BM_ListAndSection10k(benchmark::State& state) {
  PhotoLibrary& library = PhotoLibrary::instance();
  const PhotoAlbum album = library.album(PhotoBrowserVC::kAlbumTitle);
  double listMs = 0, rawMs = 0;
  int sections = 0;
  for (auto _ : state) {
    QElapsedTimer t;
    t.start();
    // The timed span covers the library query, wrapping each asset in a PhotoAssetModel and
    // sorting the models into sections, which together are the browser's listing path.
    const QList<PhotoAsset> assets = library.assets(album);
    QList<PhotoAssetModel> read;
    read.reserve(assets.size());
    for (const PhotoAsset& a : assets) read.append(PhotoAssetModel(a));
    QStringList names;
    QList<QList<PhotoAssetModel>> all;
    QList<PhotoAssetModel> flat;
    PhotoBrowserVC::sortPhotoArrayToDifferentSections(read, &names, &all, &flat);
    listMs += t.nsecsElapsed() / 1e6;
    sections = int(names.size());
    if (flat.size() != kAssets) state.SkipWithError("lost records");
    t.restart();
    if (rawSelect(album.id) != size_t(kAssets)) state.SkipWithError("raw select lost rows");
    rawMs += t.nsecsElapsed() / 1e6;
  }
  const double n = double(state.iterations());
  // Both times are averaged over the iterations. The ratio is the browser path's multiple of the
  // raw select: for example, 2000 ms against 500 ms over five runs gives 4.
  state.counters["list_and_section_ms"] = listMs / n;
  state.counters["raw_select_ms"] = rawMs / n;
  state.counters["ratio"] = listMs / rawMs;
  // This counter keeps the section count from the last iteration only.
  state.counters["sections"] = sections;
}
BENCHMARK(BM_ListAndSection10k)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ScrollGrid10kPeakRss(benchmark::State& state) {
  for (auto _ : state) {
    Window win;
    win.makeKeyAndVisible();
    auto* nav = new NavigationController(new ViewController);
    win.setRootViewController(nav);
    auto* browser = new PhotoBrowserVC;
    bool shown = false;
    QObject::connect(browser, &PhotoBrowserVC::assetsShown, [&] { shown = true; });
    nav->pushViewController(browser, false);
    while (!shown) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // Emptying the cache here makes every thumbnail on the way be produced during the measured
    // scroll.
    ThumbnailCache::instance().clear();
    QCoreApplication::processEvents();
    // This value is read before the reset, so it is the peak reached by start-up and by showing
    // the first screen.
    const qint64 before = peakRssKb();
    resetPeakRss();
    QElapsedTimer t;
    t.start();
    QScrollBar* bar = browser->PhotoCollectionView()->verticalScrollBar();
    const int step = browser->PhotoCollectionView()->viewport()->height();
    // The grid moves one viewport height per step. For example, with a maximum of 20 000 and a
    // step of 600, y takes 34 values, from 0 to 19 800.
    for (int y = 0; y <= bar->maximum(); y += step) {
      bar->setValue(y);
      // Waiting after every step keeps one position's thumbnail work from overlapping the next, so
      // the peak reflects the cache's own limits.
      ThumbnailCache::instance().waitForWork();
      QCoreApplication::processEvents();
    }
    state.counters["scroll_s"] = t.nsecsElapsed() / 1e9;
    state.counters["peak_rss_during_scroll_MB"] = peakRssKb() / 1024.0;
    state.counters["peak_rss_before_MB"] = before / 1024.0;
    state.counters["thumbnail_cache_MB"] = ThumbnailCache::instance().cachedBytes() / 1048576.0;
  }
}
BENCHMARK(BM_ScrollGrid10kPeakRss)->Unit(benchmark::kSecond)->Iterations(1);

QImage photo12mp() {
  // The photo is 4032 × 3024, about 12.2 million pixels, in a fixed pattern, so every run and both
  // sides encode the same content.
  QImage photo(4032, 3024, QImage::Format_RGB32);
  for (int y = 0; y < photo.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(photo.scanLine(y));
    for (int x = 0; x < photo.width(); ++x) line[x] = qRgb(x & 255, y & 255, (x ^ y) & 255);
  }
  return photo;
}

QImage markAtPoints(const QString& name) {
  QImage mark = Image::named(name).toImage();
  // The mark is scaled to its size in points. For example, a 200 × 100 pixel image at device pixel
  // ratio 2 becomes 100 × 50.
  return mark.scaled((QSizeF(mark.size()) / mark.devicePixelRatio()).toSize(), Qt::IgnoreAspectRatio,
                     Qt::SmoothTransformation);
}

constexpr int kShareQuality = 100;  // the share's JPEG

void BM_Watermark12MpOurs(benchmark::State& state) {
  const QImage photo = photo12mp();
  const QImage mark = markAtPoints("share_orbix");
  size_t bytes = 0;
  for (auto _ : state) {
    // The factor 2 here matches the 2 passed to watermarkRect and the 2.0 resize on the libvips
    // side, so both sides place a mark of the same size.
    const QImage composed = Helpers::addPrintImg(mark, photo, 2);
    bytes = size_t(JpegCodec::encode(composed, kShareQuality).size());
  }
  state.counters["jpeg_MB"] = bytes / 1048576.0;
}
BENCHMARK(BM_Watermark12MpOurs)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_Watermark12MpLibvips(benchmark::State& state) {
  // These formats give tightly packed 3-band and 4-band 8-bit pixels, which are the layouts the
  // vips_image_new_from_memory calls declare.
  const QImage photo = photo12mp().convertToFormat(QImage::Format_RGB888);
  const QImage mark = markAtPoints("share_orbix").convertToFormat(QImage::Format_RGBA8888);
  const QRectF place = Helpers::watermarkRect(mark.size(), photo.size(), 2);
  // "threads": 1 as our encoder runs, 0 for libvips' own choice.
  vips_concurrency_set(int(state.range(0)));
  size_t bytes = 0;
  for (auto _ : state) {
    // libvips reads the QImage pixels in place, so photo and mark must outlive every image built
    // from them within the iteration.
    VipsImage* base = vips_image_new_from_memory(photo.constBits(), size_t(photo.sizeInBytes()), photo.width(),
                                                 photo.height(), 3, VIPS_FORMAT_UCHAR);
    VipsImage* small = vips_image_new_from_memory(mark.constBits(), size_t(mark.sizeInBytes()), mark.width(),
                                                  mark.height(), 4, VIPS_FORMAT_UCHAR);
    VipsImage* big = nullptr;
    VipsImage* out = nullptr;
    VipsImage* rgb = nullptr;
    void* buffer = nullptr;
    size_t length = 0;
    // Raw memory carries no colour space: both are tagged sRGB.
    VipsImage* baseRgb = nullptr;
    VipsImage* smallRgb = nullptr;
    vips_copy(base, &baseRgb, "interpretation", VIPS_INTERPRETATION_sRGB, nullptr);
    vips_copy(small, &smallRgb, "interpretation", VIPS_INTERPRETATION_sRGB, nullptr);
    g_object_unref(base);
    g_object_unref(small);
    base = baseRgb;
    small = smallRgb;
    // The first call that returns nonzero stops the chain and its error is reported. The composite
    // has an alpha band, and extract_band keeps the first three for the JPEG, while subsample ON
    // forces 4:2:0.
    if (vips_resize(small, &big, 2.0, nullptr) ||
        vips_composite2(base, big, &out, VIPS_BLEND_MODE_OVER, "x", int(place.x()), "y", int(place.y()), nullptr) ||
        vips_extract_band(out, &rgb, 0, "n", 3, nullptr) ||
        vips_jpegsave_buffer(rgb, &buffer, &length, "Q", kShareQuality, "subsample_mode", VIPS_FOREIGN_SUBSAMPLE_ON,
                             nullptr))
      state.SkipWithError(vips_error_buffer());
    bytes = length;
    g_free(buffer);
    // base and small now point to the sRGB copies, whose originals were released above; calls that
    // never ran leave their outputs null, and those are skipped.
    for (VipsImage* i : {base, small, big, out, rgb})
      if (i) g_object_unref(i);
  }
  state.counters["jpeg_MB"] = bytes / 1048576.0;
}
BENCHMARK(BM_Watermark12MpLibvips)->ArgName("threads")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(5);
}  // namespace

int main(int argc, char** argv) {
  QTemporaryDir home;
  // The home is isolated before QApplication exists, so AppDataLocation and the library resolve
  // inside the temporary directory.
  isolateHome(home.path());
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QCoreApplication::setOrganizationName("Kelvor");
  QCoreApplication::setApplicationName("kelvor");
  // A nonzero return from VIPS_INIT means libvips could not start, and the program exits with
  // status 1.
  if (VIPS_INIT(argv[0])) return 1;
  // The album is filled once, before any benchmark runs, and all three benchmark groups share it.
  fillAlbum();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  vips_shutdown();
  return 0;
}
