/*
 * Checks the album pager's photo sharing: which watermark image and scale are picked for a photo's
 * EXIF orientation and the screen mode, where the mark lands on the composed picture, and what
 * each entry of the share sheet hands to the WeChat and Weibo components. The fixture's helpers
 * save photos through PhotoLibrary and pump the event loop with settle and waitFor, because
 * saving, composing and sending all answer later. Rows set ScreenInfo's mode themselves, and
 * TearDown clears it again.
 */
#include "media/AlbumFixture.h"

#include "common/Helpers.h"
#include "platform/social/WeChatComponent.h"
#include "platform/social/WeiboShare.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Image.h"
#include "platform/ui/ScreenInfo.h"

#include <QBuffer>
#include <QImageReader>

using namespace platform;

namespace {
class ShareTest : public AlbumFixture {
protected:
  // Resets the screen mode to an empty size before the base teardown, so a mode set by one row or
  // test never carries into the next test.
  void TearDown() override {
    ScreenInfo::setCurrentModeSize(QSize());
    AlbumFixture::TearDown();
  }
  // Shares through the sheet's choice `code` and waits until the library has answered.
  void share(ScanPhotoAlbumVC* pager, int code) {
    pager->sharePhotoClick();
    settle();
    // The sheet's four titles are checked on every share, so a changed order fails here before the
    // wrong index is pressed; `code` 0 to 3 picks them in this order.
    ASSERT_TRUE(alert());
    EXPECT_EQ(alert()->buttonTitles(),
              QStringList({"分享到微信好友", "分享到微信朋友圈", "分享到新浪微博", "取消"}));
    alert()->pressButton(code);
    // The predicate never returns true, so this always pumps for the full 300 ms and gives the
    // library and the share components time to answer; the timed-out result is ignored on purpose.
    waitFor([&] { settle(); return false; }, 300);
  }
  // A mid-grey photo whose EXIF orientation is `orientation`, in the album.
  QString photoWithOrientation(int orientation, QSize size = QSize(300, 400)) {
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(QColor(128, 128, 128));
    QString url;
    bool answered = false;
    // The callback writes to `url` and `answered` by reference, and these locals last only until
    // the function returns, so the wait below must come before the return.
    PhotoLibrary::instance().saveImage(picture, orientation, PhotoBrowserVC::kAlbumTitle,
                                       [&](const QString& u, const QString&) { url = u; answered = true; });
    // On a timeout the failure is recorded, but the function still returns, with an empty url.
    EXPECT_TRUE(waitFor([&] { settle(); return answered; }, 10000));
    return url;
  }
};

// The part of `composed` that differs from the plain grey photo.
QRect markedArea(const QImage& composed) {
  // Grows a bounding rectangle over every pixel where any channel strays more than 24 from the
  // grey 128 fill; if no pixel does, the result stays an empty QRect.
  QRect area;
  for (int y = 0; y < composed.height(); ++y)
    for (int x = 0; x < composed.width(); ++x) {
      const QRgb p = composed.pixel(x, y);
      if (qAbs(qRed(p) - 128) > 24 || qAbs(qGreen(p) - 128) > 24 || qAbs(qBlue(p) - 128) > 24)
        area = area.united(QRect(x, y, 1, 1));
    }
  return area;
}
}  // namespace

TEST_F(ShareTest, TheMarkAndItsScaleFollowOrientationAndScreenMode) {
  struct Row {
    int orientation;
    QSize mode;
    QString mark;
    int scale;
  };
  // Expected picks: orientation 6 gets share_orbix, at scale 2 only in the 1242x2208 mode;
  // orientation 1 gets share_orbix_5s at scale 2 in the two 640-wide modes, while 641x1136 falls
  // back; orientations 0 and 3 and an empty mode all get share_orbix at scale 1.
  const Row rows[] = {
      {6, {640, 960}, "share_orbix", 1},    {6, {640, 1136}, "share_orbix", 1}, {6, {1242, 2208}, "share_orbix", 2},
      {6, {750, 1334}, "share_orbix", 1},   {1, {640, 960}, "share_orbix_5s", 2}, {1, {640, 1136}, "share_orbix_5s", 2},
      {1, {1242, 2208}, "share_orbix", 1},  {1, {750, 1334}, "share_orbix", 1},  {0, {640, 1136}, "share_orbix", 1},
      {3, {1242, 2208}, "share_orbix", 1},  {1, {641, 1136}, "share_orbix", 1},  {6, {}, "share_orbix", 1},
  };
  for (const Row& r : rows) {
    // The mode is passed in directly, so ScreenInfo is not set for this test.
    const auto w = ScanPhotoAlbumVC::watermarkFor(r.orientation, r.mode);
    EXPECT_EQ(w.mark, r.mark) << r.orientation << " " << r.mode.width() << "x" << r.mode.height();
    EXPECT_EQ(w.scale, r.scale) << r.orientation << " " << r.mode.width() << "x" << r.mode.height();
  }
}

TEST_F(ShareTest, TheComposedPhotoCarriesTheMarkCentredAboveTheBottomEdge) {
  struct Row {
    int orientation;
    QSize mode;
    QString mark;
    int scale;
  };
  // One row each for the share_orbix_5s mark at scale 2, share_orbix at scale 1, and a sideways
  // photo at scale 2.
  for (const Row& r : {Row{1, {640, 1136}, "share_orbix_5s", 2}, Row{1, {750, 1334}, "share_orbix", 1},
                       Row{6, {1242, 2208}, "share_orbix", 2}}) {
    // Set before the photo is saved and composed, so composing sees this row's mode.
    ScreenInfo::setCurrentModeSize(r.mode);
    const QString url = photoWithOrientation(r.orientation);
    ScanPhotoAlbumVC* pager = openPager({PhotoAssetModel(*PhotoLibrary::instance().assetForUrl(url))}, 0);
    QImage composed, thumb;
    bool called = false;
    pager->getComposedImageWithSuccess([&](const QImage& c, const QImage& t) {
      composed = c;
      thumb = t;
      called = true;
    });
    ASSERT_TRUE(waitFor([&] { settle(); return called; }));
    // The composed picture must match the full-screen image's size; the mark's size in points is
    // its pixmap size divided by its device pixel ratio, and Helpers::watermarkRect places that
    // size on the photo at the row's scale.
    const QImage photo = PhotoLibrary::instance().assetForUrl(url)->fullScreenImage();
    ASSERT_EQ(composed.size(), photo.size());
    const QPixmap mark = Image::named(r.mark);
    const QSizeF markPoints = QSizeF(mark.size()) / mark.devicePixelRatio();
    const QRectF expected = Helpers::watermarkRect(markPoints, photo.size(), r.scale);
    const QRect drawn = markedArea(composed);
    ASSERT_FALSE(drawn.isEmpty()) << r.mark.toStdString();
    // The mark's visible pixels lie inside where it was placed, and reach near its bottom edge.
    EXPECT_TRUE(expected.adjusted(-1, -1, 1, 1).contains(QRectF(drawn))) << r.mark.toStdString();
    // The drawn part must be centred horizontally within a tenth of the mark's width plus two
    // pixels.
    EXPECT_NEAR(drawn.center().x(), photo.width() / 2.0, 0.1 * expected.width() + 2);
    // The bottom of the drawn mark stays above 97.5% of the photo's height, with one pixel allowed
    // for rounding.
    EXPECT_LE(drawn.bottom(), int(0.975 * photo.height()) + 1);
    EXPECT_FALSE(thumb.isNull());
    // Pops back to the root so the next row opens a fresh pager.
    nav->popToRootViewControllerAnimated(false);
    settle();
  }
}

TEST_F(ShareTest, WeChatGetsTheImageOnlyWhenInstalledAndWeiboAlwaysGetsAPng) {
  // A 60×40 photo; the WeChat payload is decoded later and must still be exactly this size.
  addPhoto(day(2024, 2, 2), Qt::blue, PhotoBrowserVC::kAlbumTitle, QSize(60, 40));
  ScanPhotoAlbumVC* pager = openPager(albumNewestFirst(), 0);
  WeChatComponent& wechat = WeChatComponent::instance();
  wechat.registerApp("wx-test");

  // With WeChat reported as not installed, choice 0 must raise the install alert and send nothing;
  // pressing button 0 dismisses that alert.
  wechat.setWXAppInstalled(false);
  share(pager, 0);
  ASSERT_TRUE(alert());
  EXPECT_EQ(alert()->message(), "您未安装微信客户端，请安装后再使用此功能");
  alert()->pressButton(0);
  settle();
  EXPECT_TRUE(wechat.sentImageMessages().isEmpty());

  wechat.setWXAppInstalled(true);
  // Choice 1, the second sheet entry, must reach WeChat's timeline scene with the image and a
  // thumbnail.
  share(pager, 1);
  ASSERT_TRUE(waitFor([&] { settle(); return wechat.sentImageMessages().size() == 1; }));
  const auto message = wechat.sentImageMessages().first();
  EXPECT_EQ(message.scene, WeChatComponent::WXSceneTimeline);
  EXPECT_EQ(QImage::fromData(message.imageData).size(), QSize(60, 40));
  EXPECT_FALSE(message.thumbImage.isNull());

  WeiboShare& weibo = WeiboShare::instance();
  // The Weibo component reports it is not installed and the test never changes that, yet choice 2
  // must still send a request.
  ASSERT_FALSE(weibo.isWeiboAppInstalled());  // never asked: the request goes out anyway
  share(pager, 2);
  ASSERT_TRUE(waitFor([&] { settle(); return weibo.sentRequests().size() == 1; }));
  const auto request = weibo.sentRequests().first();
  // QImageReader sniffs the format from the bytes in a buffer, which proves the image is
  // PNG-encoded and not merely decodable.
  QByteArray data = request.message.imageObject.imageData;
  QBuffer buffer(&data);
  buffer.open(QIODevice::ReadOnly);
  EXPECT_EQ(QImageReader::imageFormat(&buffer), "png");
  EXPECT_EQ(request.userInfo.value("ShareMessageFrom").toString(), "ScanPhotoAlbumVC");
  EXPECT_EQ(request.userInfo.value("Other_Info_1").toInt(), 123);
  EXPECT_EQ(request.userInfo.value("Other_Info_2").toStringList(), QStringList({"obj1", "obj2"}));

  // Choice 3 is the cancel entry, so both counts must stay at one.
  share(pager, 3);  // cancel
  settle();
  EXPECT_EQ(weibo.sentRequests().size(), 1);
  EXPECT_EQ(wechat.sentImageMessages().size(), 1);
}

TEST_F(ShareTest, ASidewaysPhotosThumbnailIsRecompressed) {
  // Each pixel gets its own colour from a pattern, so a recompressed thumbnail differs in pixels
  // from the stored one.
  QImage picture(400, 300, QImage::Format_RGB32);
  for (int y = 0; y < 300; ++y)
    for (int x = 0; x < 400; ++x) picture.setPixel(x, y, qRgb(x % 256, (x * y) % 256, (y * 7) % 256));
  QString url;
  // Orientation 6 stores the photo sideways; only the url is waited on, and the callback's second
  // argument is ignored.
  PhotoLibrary::instance().saveImage(picture, 6, PhotoBrowserVC::kAlbumTitle, [&](const QString& u, const QString&) { url = u; });
  ASSERT_TRUE(waitFor([&] { settle(); return !url.isEmpty(); }, 10000));
  ScanPhotoAlbumVC* pager = openPager({PhotoAssetModel(*PhotoLibrary::instance().assetForUrl(url))}, 0);
  QImage thumb;
  bool called = false;
  pager->getComposedImageWithSuccess([&](const QImage&, const QImage& t) { thumb = t; called = true; });
  ASSERT_TRUE(waitFor([&] { settle(); return called; }));
  const QImage original = PhotoLibrary::instance().assetForUrl(url)->aspectRatioThumbnail();
  // Same size as the library's aspect-ratio thumbnail but different pixels once both are in RGB32,
  // so the pager hands back its own re-encoded copy and not the stored thumbnail.
  EXPECT_EQ(thumb.size(), original.size());
  EXPECT_NE(thumb.convertToFormat(QImage::Format_RGB32), original.convertToFormat(QImage::Format_RGB32));
}
