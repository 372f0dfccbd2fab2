#include "platform/ui/Image.h"
#include "scenes/SceneLayerView.h"
#include "support/AppTestFixture.h"

#include <QDir>
#include <QPainter>
#include <QPixmapCache>
#include <QStandardPaths>
#include <QTemporaryDir>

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
