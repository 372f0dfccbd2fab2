#include "platform/ui/Image.h"
#include "scenes/SceneLayerView.h"
#include "support/AppTestFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QPixmapCache>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThreadPool>

using platform::Image;

namespace {

// A 2x picture of 200 × 100 pixels, transparent but for a red square from (120, 40) to
// (159, 79) and a blue dot at (20, 20).
QString writeArt(const QTemporaryDir& dir) {
  QImage art(200, 100, QImage::Format_ARGB32);
  art.fill(Qt::transparent);
  QPainter p(&art);
  p.fillRect(120, 40, 40, 40, Qt::red);
  p.fillRect(20, 20, 4, 4, Qt::blue);
  p.end();
  const QString file = dir.filePath("piece.png");
  EXPECT_TRUE(art.save(file));
  return file;
}

class ScreenPictureTest : public AppTestFixture {};

}  // namespace

TEST_F(ScreenPictureTest, PicturesAreDecodedOnlyAsLargeAsTheScreenShowsThem) {
  QTemporaryDir dir;
  const QString file = writeArt(dir);
  const qreal dpr = Image::screenPixelRatio();
  const QPixmap whole = Image::screenSized(file, QSize(50, 25));
  ASSERT_FALSE(whole.isNull());
  EXPECT_EQ(whole.size(), (QSizeF(50, 25) * dpr).toSize().boundedTo(QSize(200, 100)));
  // Never larger than the art itself.
  EXPECT_EQ(Image::screenSized(file, QSize(400, 200)).size(), QSize(200, 100));
  EXPECT_TRUE(Image::screenSized(dir.filePath("missing.png"), QSize(50, 25)).isNull());
}

TEST_F(ScreenPictureTest, ATrimmedPictureKeepsItsVisiblePartAndDrawsTheSameAsTheWhole) {
  QTemporaryDir dir;
  const QString file = writeArt(dir);
  const QSize points(100, 50);
  const Image::Trimmed part = Image::screenSizedTrimmed(file, points);
  const QPixmap whole = Image::screenSized(file, points);
  ASSERT_FALSE(part.pixmap.isNull());
  EXPECT_EQ(part.size, whole.size());
  const double s = whole.width() / 200.0;
  EXPECT_EQ(part.area, QRect(QPoint(int(20 * s), int(20 * s)), QPoint(int(160 * s) - 1, int(80 * s) - 1)));
  EXPECT_EQ(part.pixmap.size(), part.area.size());

  // Drawn in a layer of another aspect, the part lands exactly where it lies in the whole.
  SceneLayerView trimmed(1, nullptr), full(2, nullptr);
  for (SceneLayerView* v : {&trimmed, &full}) v->resize(60, 50);
  trimmed.setPicture(part.pixmap, part.area, part.size);
  full.setPicture(whole);
  EXPECT_EQ(trimmed.grab().toImage(), full.grab().toImage());

  // A later start finds it decoded in the cache folder.
  const QDir cache(QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + "/screen-pictures");
  EXPECT_EQ(cache.entryList(QDir::Files).size(), 2);  // the trimmed and the whole picture
  QPixmapCache::clear();
  const Image::Trimmed again = Image::screenSizedTrimmed(file, points);
  EXPECT_EQ(again.area, part.area);
  EXPECT_EQ(again.pixmap.toImage(), part.pixmap.toImage());
}

TEST_F(ScreenPictureTest, APictureTransparentThroughoutHasNothingToDraw) {
  QTemporaryDir dir;
  QImage empty(40, 40, QImage::Format_ARGB32);
  empty.fill(Qt::transparent);
  ASSERT_TRUE(empty.save(dir.filePath("empty.png")));
  const Image::Trimmed part = Image::screenSizedTrimmed(dir.filePath("empty.png"), QSize(20, 20));
  EXPECT_TRUE(part.pixmap.isNull());
  EXPECT_TRUE(part.area.isEmpty());
}

namespace {
QDir decodedFolder() {
  return QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + "/screen-pictures");
}
QStringList decodedFiles() { return decodedFolder().entryList(QDir::Files); }
void removeDecodedFiles() {
  for (const QString& f : decodedFiles()) ASSERT_TRUE(decodedFolder().remove(f));
}
bool samePicture(const QPixmap& a, const QPixmap& b) {
  return a.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied) ==
         b.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
}
}  // namespace

// A picture read ahead is the one the screen would have read (and the screen then reads
// nothing); a picture whose file was written again since is read afresh, never the old one; what
// was dropped is read again.
TEST_F(ScreenPictureTest, PicturesReadAheadAreTakenOnlyWhileTheyAreCurrent) {
  QTemporaryDir dir;
  const QString file = writeArt(dir);
  const QSize points(100, 50);
  const Image::Trimmed first = Image::screenSizedTrimmed(file, points);
  ASSERT_FALSE(first.pixmap.isNull());
  ASSERT_EQ(decodedFiles().size(), 1);

  QPixmapCache::clear();
  Image::prefetchScreenSized({file, dir.filePath("missing.png")}, points, true);
  ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(5000));
  removeDecodedFiles();
  const Image::Trimmed ahead = Image::screenSizedTrimmed(file, points);
  EXPECT_TRUE(samePicture(ahead.pixmap, first.pixmap));
  EXPECT_EQ(ahead.area, first.area);
  EXPECT_EQ(ahead.size, first.size);
  EXPECT_TRUE(decodedFiles().isEmpty()) << "the read-ahead picture was not the one used";

  // Read ahead, then the file is written again (a scene downloaded anew): the new picture shows.
  QPixmapCache::clear();
  Image::screenSizedTrimmed(file, points);
  QPixmapCache::clear();
  Image::prefetchScreenSized({file}, points, true);
  ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(5000));
  QImage redone(300, 100, QImage::Format_ARGB32);
  redone.fill(Qt::blue);
  ASSERT_TRUE(redone.save(file));
  const Image::Trimmed fresh = Image::screenSizedTrimmed(file, points);
  ASSERT_FALSE(fresh.pixmap.isNull());
  EXPECT_EQ(fresh.area, QRect(QPoint(0, 0), fresh.size));
  EXPECT_EQ(fresh.pixmap.toImage().pixelColor(0, 0), QColor(Qt::blue));

  // Dropped before any screen took it: read from the file again.
  QPixmapCache::clear();
  Image::prefetchScreenSized({file}, points, true);
  ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(5000));
  Image::dropPrefetched();
  removeDecodedFiles();
  EXPECT_TRUE(samePicture(Image::screenSizedTrimmed(file, points).pixmap, fresh.pixmap));
  EXPECT_EQ(decodedFiles().size(), 1);
}

// Artwork of a bar's size is read back decoded on later reads, pixel for pixel as decoded from
// its PNG; a damaged stored copy is decoded again and replaced. Small artwork is not stored.
TEST_F(ScreenPictureTest, LargeArtworkIsReadBackDecodedAndADamagedCopyIsReplaced) {
  const QImage png = QImage(Image::resourcePath("home_nav_bg")).convertToFormat(QImage::Format_ARGB32_Premultiplied);
  ASSERT_GE(qint64(png.width()) * png.height(), 64 * 1024);
  const QPixmap decoded = Image::named("home_nav_bg");
  EXPECT_EQ(decoded.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied), png);
  EXPECT_EQ(decoded.devicePixelRatio(), 2.0);
  ASSERT_EQ(decodedFiles().size(), 1);
  const QString stored = decodedFolder().filePath(decodedFiles().first());
  const qint64 storedSize = QFileInfo(stored).size();

  for (qint64 keep : {storedSize, qint64(40), storedSize - 1}) {
    SCOPED_TRACE(keep);
    QFile f(stored);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.resize(keep));
    f.close();
    QPixmapCache::clear();
    const QPixmap again = Image::named("home_nav_bg");
    EXPECT_EQ(again.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied), png);
    EXPECT_EQ(again.devicePixelRatio(), 2.0);
    EXPECT_EQ(QFileInfo(stored).size(), storedSize);
  }

  QPixmapCache::clear();
  EXPECT_FALSE(Image::named("nav_back").isNull());
  EXPECT_EQ(decodedFiles().size(), 1) << "small artwork is decoded each time, not stored";
}

namespace {
// A layer that counts its paint events.
class CountedLayer : public SceneLayerView {
public:
  using SceneLayerView::SceneLayerView;
  int paints = 0;

protected:
  void paintEvent(QPaintEvent* e) override {
    ++paints;
    SceneLayerView::paintEvent(e);
  }
};
}  // namespace

// A picture without transparency stays opaque through the decoded cache, and a layer it covers
// whole at full alpha hides the layers beneath it from painting; any transparency, a fade or a
// part that leaves some of the layer uncovered lets them paint. The window looks the same.
TEST_F(ScreenPictureTest, AnOpaqueLayerHidesTheLayersBeneathOnlyWhileItCoversThem) {
  QTemporaryDir dir;
  QImage rgb(200, 100, QImage::Format_RGB32);
  rgb.fill(QColor(10, 200, 30));
  const QString opaqueFile = dir.filePath("opaque.png");
  ASSERT_TRUE(rgb.save(opaqueFile));
  const QPixmap decoded = Image::screenSized(opaqueFile, QSize(100, 50));
  QPixmapCache::clear();
  const QPixmap stored = Image::screenSized(opaqueFile, QSize(100, 50));
  EXPECT_FALSE(decoded.hasAlphaChannel());
  EXPECT_FALSE(stored.hasAlphaChannel()) << "read back from the cache folder";
  EXPECT_TRUE(samePicture(decoded, stored));
  const QString artFile = writeArt(dir);
  const Image::Trimmed piece = Image::screenSizedTrimmed(artFile, QSize(100, 50));

  struct Row {
    const char* what;
    bool alphaPicture;
    double alpha;
    bool part;
    bool beneathPainted;
  } rows[] = {
      {"opaque, full alpha, whole", false, 1.0, false, false},
      {"opaque, fading", false, 0.5, false, true},
      {"transparent parts", true, 1.0, false, true},
      {"opaque part of the frame", false, 1.0, true, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    QWidget host;
    host.resize(100, 50);
    auto* beneath = new CountedLayer(1, &host);
    auto* above = new CountedLayer(2, &host);
    for (SceneLayerView* v : {static_cast<SceneLayerView*>(beneath), static_cast<SceneLayerView*>(above)}) v->setGeometry(host.rect());
    beneath->setPicture(Image::screenSized(artFile, QSize(100, 50)));
    if (r.part) {
      above->setPicture(stored.copy(0, 0, stored.width() / 2, stored.height()), QRect(0, 0, stored.width() / 2, stored.height()),
                        stored.size());
    } else {
      above->setPicture(r.alphaPicture ? piece.pixmap : stored, r.alphaPicture ? piece.area : QRect(),
                        r.alphaPicture ? piece.size : QSize());
    }
    above->setAlpha(r.alpha);
    const QImage shot = host.grab().toImage();
    EXPECT_EQ(beneath->paints > 0, r.beneathPainted);
    EXPECT_GT(above->paints, 0);
    // What shows: the opaque colour wherever the picture above is opaque and whole.
    if (!r.beneathPainted) EXPECT_EQ(shot.pixelColor(60, 30), QColor(10, 200, 30));
  }
}
