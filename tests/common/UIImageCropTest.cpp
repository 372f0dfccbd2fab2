/*
 * Checks UIImageCrop's helpers on OrientedImage: fitting to a size by method, cutting a rectangle,
 * turning to upright, rounding corners, stretching and taking screenshots. Most tests feed in
 * bands(), a picture whose colour says where a pixel came from along its longer side. Checking the
 * colour near each end of the result therefore shows which part of the source was kept. Method
 * numbers are taken from the rows below: 0 crops the centre, 1 the start, 2 the end, 3 scales the
 * whole, and any other value crops the centre.
 */
#include "common/UIImageCrop.h"

#include "support/AppTestFixture.h"

#include <QPainter>
#include <QWidget>

using platform::OrientedImage;

namespace {
// A picture in bands of colour along its longer side: red, green, blue, white quarters.
QImage bands(int w, int h) {
  QImage img(w, h, QImage::Format_RGB32);
  const QRgb colours[] = {qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255), qRgb(255, 255, 255)};
  const bool wide = w >= h;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) img.setPixel(x, y, colours[wide ? 4 * x / w : 4 * y / h]);
  return img;
}

bool near(QRgb a, QRgb b) {
  // A tolerance of 40 per channel absorbs the blending that scaling causes near band edges.
  return qAbs(qRed(a) - qRed(b)) < 40 && qAbs(qGreen(a) - qGreen(b)) < 40 && qAbs(qBlue(a) - qBlue(b)) < 40;
}

class UIImageCropTest : public AppTestFixture {};
}  // namespace

TEST_F(UIImageCropTest, FittingCropsToTheCentreTheStartOrTheEndOrScalesWhole) {
  const QRgb red = qRgb(255, 0, 0), green = qRgb(0, 255, 0), blue = qRgb(0, 0, 255), white = qRgb(255, 255, 255);
  struct Row {
    QSize source;
    QSize target;
    int method;
    QSize result;
    QRgb first, last;  // colour near the start and the end of the longer side
  };
  const Row rows[] = {
      // 400 × 200 to 100 × 100 keeps the middle 200 × 200: green and blue halves.
      {{400, 200}, {100, 100}, 0, {100, 100}, green, blue},
      {{400, 200}, {100, 100}, 3, {100, 50}, red, white},
      {{400, 200}, {100, 100}, 1, {100, 100}, red, green},    // the left part
      {{400, 200}, {100, 100}, 2, {100, 100}, blue, white},   // the right part
      {{100, 400}, {100, 100}, 1, {100, 100}, red, red},      // the top quarter
      {{100, 400}, {100, 100}, 2, {100, 100}, white, white},  // the bottom quarter
      {{100, 400}, {100, 100}, 7, {100, 100}, green, blue},   // an unknown method crops the centre
  };
  for (const Row& r : rows) {
    const OrientedImage fitted = UIImageCrop::imageToFitSize(OrientedImage(bands(r.source.width(), r.source.height())),
                                                             r.target, r.method);
    const QImage img = fitted.bitmap();
    SCOPED_TRACE(testing::Message() << r.source.width() << "x" << r.source.height() << " method " << r.method);
    ASSERT_EQ(fitted.size().toSize(), r.result);
    const bool wide = r.source.width() >= r.source.height();
    // Samples sit 2 pixels in from each end of the longer side and halfway across the shorter one;
    // the far end uses -3 because the last index is size - 1.
    const QPoint a = wide ? QPoint(2, img.height() / 2) : QPoint(img.width() / 2, 2);
    const QPoint b = wide ? QPoint(img.width() - 3, img.height() / 2) : QPoint(img.width() / 2, img.height() - 3);
    EXPECT_TRUE(near(img.pixel(a), r.first));
    EXPECT_TRUE(near(img.pixel(b), r.last));
  }
  // The two named wrappers give the same sizes as methods 0 and 3.
  EXPECT_EQ(UIImageCrop::imageCroppedToFitSize(OrientedImage(bands(400, 200)), {100, 100}).size(), QSizeF(100, 100));
  EXPECT_EQ(UIImageCrop::imageScaledToFitSize(OrientedImage(bands(400, 200)), {100, 100}).size(), QSizeF(100, 50));
}

TEST_F(UIImageCropTest, ACutIsClippedToTheBitmapKeepsTheOrientationAndSharesThePixels) {
  const QImage src = bands(400, 200);
  // The rect overhangs the right edge and the top, and starts at a fractional x; the source has
  // scale 2.0 and orientation Right.
  const OrientedImage cut = UIImageCrop::croppedImage(OrientedImage(src, OrientedImage::Right, 2.0), QRectF(350.5, -10, 100, 50));
  ASSERT_EQ(cut.bitmap().size(), QSize(50, 40));  // 350 … 400 wide, 0 … 40 high
  EXPECT_EQ(cut.orientation(), OrientedImage::Right);
  // The cut drops the source's scale and comes back at 1.0.
  EXPECT_EQ(cut.scale(), 1.0);
  EXPECT_EQ(cut.bitmap().pixel(0, 0), src.pixel(350, 0));
  // Same memory as the source, 350 pixels of 4 bytes into its first row: the cut refers to the
  // source's pixels rather than copying them.
  EXPECT_EQ(cut.bitmap().constBits(), src.constBits() + 350 * 4);
  // A rect that lies wholly outside the bitmap gives a null image.
  EXPECT_TRUE(UIImageCrop::croppedImage(OrientedImage(src), QRectF(500, 0, 10, 10)).isNull());
}

TEST_F(UIImageCropTest, AnUprightCopyTurnsByTheFlagAndAnUprightImageComesBackItself) {
  QImage img(2, 3, QImage::Format_RGB32);
  for (int v = 0; v < 3; ++v)
    for (int u = 0; u < 2; ++u) img.setPixel(u, v, qRgb(u * 100, v * 100, 0));
  const OrientedImage up(img);
  // An equal cacheKey means the upright image is returned as it is.
  EXPECT_EQ(UIImageCrop::rotateUIImage(up).bitmap().cacheKey(), img.cacheKey());
  // Orientation right: shown a quarter turn clockwise, so the stored bottom-left is the top-left.
  const QImage right = UIImageCrop::rotateUIImage(OrientedImage(img, OrientedImage::Right)).bitmap();
  ASSERT_EQ(right.size(), QSize(3, 2));
  EXPECT_EQ(right.pixel(0, 0), img.pixel(0, 2));
  EXPECT_EQ(right.pixel(2, 0), img.pixel(0, 0));
  const QImage down = UIImageCrop::rotateUIImage(OrientedImage(img, OrientedImage::Down)).bitmap();
  // Down is a half turn, so the new top-left is the old bottom-right, (1, 2).
  EXPECT_EQ(down.pixel(0, 0), img.pixel(1, 2));
  const QImage leftMirrored = UIImageCrop::rotateUIImage(OrientedImage(img, OrientedImage::LeftMirrored)).bitmap();
  EXPECT_EQ(leftMirrored.pixel(2, 1), img.pixel(1, 2));  // rows and columns swapped
}

TEST_F(UIImageCropTest, RoundedCornersUseEightForARadiusOfZeroAndIgnoreTheSizeArgument) {
  const OrientedImage src(bands(40, 30));
  // A radius of 0 means 8: pixel (1, 1) lies outside an 8-pixel corner and is fully transparent.
  // The output keeps the source's 40 × 30 whatever size is passed.
  const QImage r8 = UIImageCrop::createRoundedRectImage(src, {5, 5}, 0).bitmap();
  ASSERT_EQ(r8.size(), QSize(40, 30));
  EXPECT_EQ(qAlpha(r8.pixel(1, 1)), 0);
  EXPECT_EQ(qAlpha(r8.pixel(20, 15)), 255);
  const QImage r2 = UIImageCrop::createRoundedRectImage(src, {5, 5}, 2).bitmap();
  // With radius 2 the same pixel is at least partly inside the curve.
  EXPECT_GT(qAlpha(r2.pixel(1, 1)), 0);
  EXPECT_TRUE(UIImageCrop::createRoundedRectImage(OrientedImage(), {5, 5}, 0).isNull());
}

TEST_F(UIImageCropTest, RedrawingStretchesAndAScreenshotIsTwiceTheViewWithTheViewTopLeft) {
  // Redrawing stretches to the target without keeping the aspect ratio; the left column comes from
  // the red band.
  const OrientedImage stretched = UIImageCrop::returnImage(OrientedImage(bands(40, 30)), {10, 60});
  EXPECT_EQ(stretched.bitmap().size(), QSize(10, 60));
  EXPECT_TRUE(near(stretched.bitmap().pixel(0, 30), qRgb(255, 0, 0)));

  QWidget view;
  view.resize(30, 20);
  view.setAutoFillBackground(true);
  QPalette p = view.palette();
  p.setColor(QPalette::Window, Qt::yellow);
  view.setPalette(p);
  const OrientedImage shot = UIImageCrop::screenshotFromView(&view);
  EXPECT_EQ(shot.size(), QSizeF(60, 40));
  EXPECT_EQ(shot.bitmap().pixel(5, 5), qRgb(255, 255, 0));
  // The bitmap is twice the view's size, but the view is painted at its own size into the
  // top-left. The rest stays black, as the pixel near the bottom-right corner shows.
  EXPECT_EQ(shot.bitmap().pixel(shot.bitmap().width() - 2, shot.bitmap().height() - 2), qRgb(0, 0, 0));
}
