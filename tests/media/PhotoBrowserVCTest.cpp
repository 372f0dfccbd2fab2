#include "media/AlbumFixture.h"

#include "app/AppConfig.h"
#include "common/Helpers.h"
#include "media/PhotoAssetsHeaderView.h"
#include "media/PhotoAssetsViewCell.h"
#include "platform/photos/ThumbnailCache.h"
#include "platform/ui/MoviePlayerViewController.h"
#include "platform/ui/RefreshHeader.h"
#include "support/Finger.h"

#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

using namespace platform;

namespace {
class BrowserTest : public AlbumFixture {};

QStringList urlsOf(const QList<PhotoAssetModel>& list) {
  QStringList out;
  for (const auto& m : list) out << m.photoAssetURL();
  return out;
}
}  // namespace

TEST_F(BrowserTest, ThreeDaysMakeThreeSectionsNewestFirstWithTodayNamed) {
  const QString oldA = addPhoto(day(2016, 3, 5, 9));
  const QString mid = addPhoto(day(2020, 1, 2));
  const QString oldB = addPhoto(day(2016, 3, 5, 8));  // earlier in the day, but added later
  const QString today = addPhoto(QDateTime::currentDateTime());
  PhotoBrowserVC* browser = openBrowser();

  EXPECT_EQ(browser->sectionsName(), QStringList({Helpers::todayDateString(), "2020/01/02", "2016/03/05"}));
  ASSERT_EQ(browser->AllSectionArray().size(), 3);
  EXPECT_EQ(urlsOf(browser->AllSectionArray()[2]), QStringList({oldB, oldA}));
  EXPECT_EQ(urlsOf(browser->OriginPhotoAssetArray()), QStringList({today, mid, oldB, oldA}));
  ASSERT_TRUE(browser->headerAt(0));
  EXPECT_EQ(browser->headerAt(0)->textLabel()->text(), "今天");
  EXPECT_EQ(browser->headerAt(1)->textLabel()->text(), "2020/01/02");
  EXPECT_EQ(browser->headerAt(2)->textLabel()->text(), "2016/03/05");
}

TEST_F(BrowserTest, TheFlatIndexCountsEarlierSectionsAndATapOpensThePagerOrPlaysTheVideo) {
  for (int i = 0; i < 5; ++i) addPhoto(day(2021, 5, 1, 8 + i));
  for (int i = 0; i < 3; ++i) addPhoto(day(2022, 6, 1, 8 + i));
  PhotoBrowserVC* browser = openBrowser();
  ASSERT_EQ(browser->AllSectionArray().size(), 2);
  EXPECT_EQ(browser->AllSectionArray()[0].size(), 3);
  struct Row {
    int section, row, index;
  };
  for (const Row& r : {Row{0, 0, 0}, Row{0, 2, 2}, Row{1, 0, 3}, Row{1, 2, 5}, Row{1, 4, 7}, Row{1, 5, -1}, Row{2, 0, -1}})
    EXPECT_EQ(browser->flatIndex(r.section, r.row), r.index) << r.section << "," << r.row;

  PhotoAssetsViewCell* cell = browser->cellAt(1, 2);
  ASSERT_TRUE(cell);
  QTest::mouseClick(cell, Qt::LeftButton);
  settle();
  auto* pager = qobject_cast<ScanPhotoAlbumVC*>(nav->topViewController());
  ASSERT_TRUE(pager);
  EXPECT_EQ(pager->currentPage(), 5);
  EXPECT_EQ(pager->numberLabel()->text(), "6/8");
}

TEST_F(BrowserTest, AVideoPlaysFullScreenInsteadOfOpeningThePager) {
  addPhoto(day(2022, 6, 1, 8));
  const QString video = addVideo(day(2022, 6, 1, 9));
  PhotoBrowserVC* browser = openBrowser();
  ASSERT_TRUE(browser->cellAt(0, 0));
  EXPECT_TRUE(browser->cellAt(0, 0)->playIcon()->isVisibleTo(browser->cellAt(0, 0)));
  EXPECT_FALSE(browser->cellAt(0, 1)->playIcon()->isVisibleTo(browser->cellAt(0, 1)));
  browser->collectionViewDidSelectItem(0, 0);
  settle();
  EXPECT_EQ(nav->topViewController(), browser);
  ASSERT_TRUE(browser->moviePlayer());
  EXPECT_EQ(browser->presentedViewController(), browser->moviePlayer());
  EXPECT_EQ(browser->moviePlayer()->contentUrl(),
            QUrl::fromLocalFile(PhotoLibrary::instance().assetForUrl(video)->filePath()));
}

TEST_F(BrowserTest, AnEmptyOrRefusedAlbumSaysSoAndStopsTheSpinner) {
  struct Row {
    bool refused;
    QString text;
  };
  for (const Row& r : {Row{false, "无照片或视频"}, Row{true, "无法访问相册.请在'设置->定位服务'设置为打开状态."}}) {
    PhotoLibrary::instance().createAlbum(PhotoBrowserVC::kAlbumTitle, nullptr);
    settle();
    PhotoLibrary::setAuthorizationStatus(r.refused ? PhotoLibrary::AuthorizationStatus::Denied
                                                   : PhotoLibrary::AuthorizationStatus::Authorized);
    PhotoBrowserVC* browser = openBrowser();
    browser->refreshHeader()->beginRefreshing();
    bool shown = false;
    QObject::connect(browser, &PhotoBrowserVC::assetsShown, browser, [&] { shown = true; });
    emit browser->refreshHeader()->refreshRequested();
    settle();
    EXPECT_TRUE(shown);
    EXPECT_FALSE(browser->refreshHeader()->isRefreshing()) << r.text.toStdString();
    ASSERT_TRUE(browser->messageLabel());
    EXPECT_EQ(browser->messageLabel()->text(), r.text);
    EXPECT_TRUE(browser->OriginPhotoAssetArray().isEmpty());
    nav->popViewControllerAnimated(false);
    settle();
  }
}

TEST_F(BrowserTest, TheMirrorHintShowsOnlyForAMirrorAndAPullTakesItAway) {
  struct Row {
    QString serial;
    bool hint;
    QString title;
  };
  const Row rows[] = {{QString(), false, "nav_kelvor"},
                      {"A1B2C3D4E5F60205", true, "home_nav_title"},
                      {"A1B2C3D4E5F60112", false, "nav_zerf"},
                      {"A1B2C3D4E5F60305", false, "nav_kelvor"}};
  addPhoto();
  for (const Row& r : rows) {
    AppConfig::shareInstance().setCurrentDeviceSerialNum(r.serial);
    PhotoBrowserVC* browser = openBrowser();
    EXPECT_EQ(browser->hasTipLabel() && browser->tipLabel()->isVisibleTo(browser->view()), r.hint)
        << r.serial.toStdString();
    EXPECT_EQ(Helpers::titlePictureForCurrentDevice(), r.title);
    if (r.hint) {
      EXPECT_EQ(browser->tipLabel()->text(), PhotoBrowserVC::kHintText);
      emit browser->refreshHeader()->refreshRequested();
      settle();
      EXPECT_FALSE(browser->tipLabel()->isVisibleTo(browser->view()));
    }
    nav->popViewControllerAnimated(false);
    settle();
  }
}

TEST_F(BrowserTest, ATapDuringAReloadFindsNothingAndOverlappingLoadsListEachAssetOnce) {
  for (int i = 0; i < 3; ++i) addPhoto(day(2023, 1, 1, 8 + i));
  PhotoBrowserVC* browser = openBrowser();
  browser->reloadGroupAssets();
  browser->reloadGroupAssets();
  // The lists are empty until the album answers; a tap already under way must not reach them.
  browser->collectionViewDidSelectItem(0, 2);
  EXPECT_EQ(nav->topViewController(), browser);
  EXPECT_TRUE(browser->visibleCells().isEmpty());
  EXPECT_TRUE(waitFor([&] { settle(); return browser->OriginPhotoAssetArray().size() == 3; }));
  settle();
  EXPECT_EQ(browser->OriginPhotoAssetArray().size(), 3);
  EXPECT_EQ(browser->AllSectionArray().size(), 1);
}

TEST_F(BrowserTest, AThumbnailForARecordTheCellNoLongerShowsIsDropped) {
  const QString red = addPhoto(day(2023, 1, 1), Qt::red);
  const QString blue = addPhoto(day(2023, 1, 2), Qt::blue);
  ThumbnailCache::instance().clear();
  PhotoAssetsViewCell cell;
  cell.resize(40, 40);
  PhotoAssetModel first, second;
  first.setPhotoAssetURL(red);
  second.setPhotoAssetURL(blue);
  cell.setAssetModel(first);
  cell.setAssetModel(second);  // reused before the first picture arrived
  ThumbnailCache::instance().waitForWork();
  settle();
  ASSERT_FALSE(cell.thumbnail().isNull());
  const QRgb centre = cell.thumbnail().pixel(cell.thumbnail().width() / 2, cell.thumbnail().height() / 2);
  EXPECT_GT(qBlue(centre), 200);
  EXPECT_LT(qRed(centre), 60);
}

TEST_F(BrowserTest, ScrollingKeepsOnlyTheCellsInSight) {
  for (int i = 0; i < 60; ++i) addPhoto(day(2023, 1, 1 + i % 20, 8));
  PhotoBrowserVC* browser = openBrowser();
  const int inSight = browser->visibleCells().size();
  EXPECT_GT(inSight, 0);
  EXPECT_LT(inSight, 60);
  QScrollBar* bar = browser->PhotoCollectionView()->verticalScrollBar();
  bar->setValue(bar->maximum());
  settle();
  EXPECT_LE(browser->visibleCells().size(), inSight + 8);
  EXPECT_TRUE(browser->cellAt(19, 2));  // the oldest day's last photo is now in sight
}

// The grid follows a finger: a drag scrolls it, a tap on a thumbnail still opens the pager, and
// a pull from the top starts a refresh.
TEST_F(BrowserTest, DraggingScrollsTheGridTapsOpenAndAPullFromTheTopRefreshes) {
  for (int i = 0; i < 48; ++i) addPhoto(day(2021, 5, 1 + i % 20, 8));
  PhotoBrowserVC* browser = openBrowser();
  QScrollArea* grid = browser->PhotoCollectionView();
  QWidget* viewport = grid->viewport();
  ASSERT_GT(grid->verticalScrollBar()->maximum(), 200);

  const QPoint low(viewport->width() / 2, viewport->height() - 40);
  Finger::drag(viewport, low, low - QPoint(0, 300));
  EXPECT_GT(grid->verticalScrollBar()->value(), 150);
  EXPECT_EQ(nav->topViewController(), browser);  // the drag opened nothing

  Finger::drag(viewport, QPoint(low.x(), 60), QPoint(low.x(), viewport->height() - 20));
  Finger::drag(viewport, QPoint(low.x(), 60), QPoint(low.x(), viewport->height() - 20));
  ASSERT_EQ(grid->verticalScrollBar()->value(), 0);

  bool refreshed = false;
  QObject::connect(browser->refreshHeader(), &RefreshHeader::refreshRequested, browser, [&] { refreshed = true; });
  Finger::drag(viewport, QPoint(low.x(), 20), QPoint(low.x(), 20 + 6 * RefreshHeader::kTriggerDistance));
  EXPECT_TRUE(refreshed);
  waitFor([&] { settle(); return !browser->refreshHeader()->isRefreshing(); }, 5000);

  PhotoAssetsViewCell* cell = browser->cellAt(0, 1);
  ASSERT_TRUE(cell);
  Finger::tap(cell);
  settle();
  EXPECT_TRUE(qobject_cast<ScanPhotoAlbumVC*>(nav->topViewController()));
}
