/*
 * Drives PhotoBrowserVC through AlbumFixture, which adds dated photos and videos, opens the
 * browser, and lets queued work finish through settle and waitFor. The tests check that assets are
 * grouped into day sections with the newest day first, and how a section and row map to a flat
 * index. They check that a tap opens the ScanPhotoAlbumVC pager or plays a video. They cover the
 * empty-album and refused-access messages, the hint shown for some device serials, reloads that
 * overlap, and thumbnail results that arrive after a cell was reused. They also cover scrolling,
 * batch-select mode and finger gestures. Many checks compare grabbed pixels rather than widget
 * state, so they first wait on ThumbnailCache::waitForWork and then settle.
 */
#include "media/AlbumFixture.h"

#include "app/AppConfig.h"
#include "common/Helpers.h"
#include "media/PhotoAssetsHeaderView.h"
#include "media/PhotoAssetsViewCell.h"
#include "platform/photos/ThumbnailCache.h"
#include "platform/ui/Image.h"
#include "platform/ui/MoviePlayerViewController.h"
#include "platform/ui/RefreshHeader.h"
#include "support/Legibility.h"
#include "support/LogCapture.h"
#include "support/Finger.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <climits>
#include <functional>

using namespace platform;

namespace {
// A plain alias, so these tests read as BrowserTest cases with the fixture's helpers.
class BrowserTest : public AlbumFixture {};

// Keeps list order, so the checks compare order as well as content.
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

  // The first section's name is the helper's date text for today, while its header label (see the
  // check on headerAt(0)) shows a fixed word instead.
  EXPECT_EQ(browser->sectionsName(), QStringList({Helpers::todayDateString(), "2020/01/02", "2016/03/05"}));
  ASSERT_EQ(browser->AllSectionArray().size(), 3);
  // The expected order also agrees with the video test below, where the later-added asset comes
  // first within its day.
  EXPECT_EQ(urlsOf(browser->AllSectionArray()[2]), QStringList({oldB, oldA}));
  EXPECT_EQ(urlsOf(browser->OriginPhotoAssetArray()), QStringList({today, mid, oldB, oldA}));
  ASSERT_TRUE(browser->headerAt(0));
  EXPECT_EQ(browser->headerAt(0)->textLabel()->text(), "今天");
  EXPECT_EQ(browser->headerAt(1)->textLabel()->text(), "2020/01/02");
  EXPECT_EQ(browser->headerAt(2)->textLabel()->text(), "2016/03/05");
}

TEST_F(BrowserTest, TheFlatIndexCountsEarlierSectionsAndATapOpensThePagerOrPlaysTheVideo) {
  // Five photos on 2021-05-01 and three on 2022-06-01, so section 0 holds the three newer ones and
  // section 1 the five older ones.
  for (int i = 0; i < 5; ++i) addPhoto(day(2021, 5, 1, 8 + i));
  for (int i = 0; i < 3; ++i) addPhoto(day(2022, 6, 1, 8 + i));
  PhotoBrowserVC* browser = openBrowser();
  ASSERT_EQ(browser->AllSectionArray().size(), 2);
  EXPECT_EQ(browser->AllSectionArray()[0].size(), 3);
  struct Row {
    int section, row, index;
  };
  // The flat index is the sizes of all earlier sections plus the row: (1,2) gives 3+2=5 and (1,4)
  // gives 7. A row past its section's end, or a section that does not exist, gives -1.
  for (const Row& r : {Row{0, 0, 0}, Row{0, 2, 2}, Row{1, 0, 3}, Row{1, 2, 5}, Row{1, 4, 7}, Row{1, 5, -1}, Row{2, 0, -1}})
    EXPECT_EQ(browser->flatIndex(r.section, r.row), r.index) << r.section << "," << r.row;

  PhotoAssetsViewCell* cell = browser->cellAt(1, 2);
  ASSERT_TRUE(cell);
  QTest::mouseClick(cell, Qt::LeftButton);
  settle();
  auto* pager = qobject_cast<ScanPhotoAlbumVC*>(nav->topViewController());
  ASSERT_TRUE(pager);
  // Cell (1,2) has flat index 5, so the pager opens at page 5 and its label counts from one: 6 of
  // 8.
  EXPECT_EQ(pager->currentPage(), 5);
  EXPECT_EQ(pager->numberLabel()->text(), "6/8");
}

TEST_F(BrowserTest, AVideoPlaysFullScreenInsteadOfOpeningThePager) {
  addPhoto(day(2022, 6, 1, 8));
  const QString video = addVideo(day(2022, 6, 1, 9));
  PhotoBrowserVC* browser = openBrowser();
  ASSERT_TRUE(browser->cellAt(0, 0));
  // The play icon shows only on the video's cell.
  EXPECT_TRUE(browser->cellAt(0, 0)->playIcon()->isVisibleTo(browser->cellAt(0, 0)));
  EXPECT_FALSE(browser->cellAt(0, 1)->playIcon()->isVisibleTo(browser->cellAt(0, 1)));
  // The selection is called directly. A video leaves the browser on top of the navigation stack
  // and presents the movie player on the asset's local file.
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
    // The spinner is started by hand so each row can check that the answer stops it, whether the
    // album is empty or access is refused.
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
    // Popping the browser lets the next row open a fresh one with the new authorization status.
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
  // The rows give no serial and three serials that differ only in their last four characters; only
  // the second expects the hint and a different title image.
  const Row rows[] = {{QString(), false, "nav_kelvor"},
                      {"A1B2C3D4E5F60205", true, "home_nav_title"},
                      {"A1B2C3D4E5F60112", false, "nav_zerf"},
                      {"A1B2C3D4E5F60305", false, "nav_kelvor"}};
  addPhoto();
  for (const Row& r : rows) {
    AppConfig::shareInstance().setCurrentDeviceSerialNum(r.serial);
    PhotoBrowserVC* browser = openBrowser();
    // hasTipLabel is checked first because the label may not exist when no hint is due.
    EXPECT_EQ(browser->hasTipLabel() && browser->tipLabel()->isVisibleTo(browser->view()), r.hint)
        << r.serial.toStdString();
    EXPECT_EQ(browser->titleImageView()->pixmap().toImage(), platform::Image::named(r.title).toImage())
        << r.serial.toStdString();
    if (r.hint) {
      EXPECT_EQ(browser->tipLabel()->text(), PhotoBrowserVC::kHintText);
      // A pull-to-refresh hides the hint.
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
  // Two reloads back to back, both started before the album has answered.
  browser->reloadGroupAssets();
  browser->reloadGroupAssets();
  // The lists are empty until the album answers; a tap already under way must not reach them,
  // whether it comes as a call or on a cell the grid still shows (it keeps its place meanwhile).
  browser->collectionViewDidSelectItem(0, 2);
  EXPECT_EQ(nav->topViewController(), browser);
  ASSERT_FALSE(browser->visibleCells().isEmpty());
  QTest::mouseClick(browser->visibleCells().first(), Qt::LeftButton);
  settle();
  EXPECT_EQ(nav->topViewController(), browser);
  // Waits until all three assets are listed. The checks after it show the overlapping loads
  // neither duplicated an asset nor split the day into two sections.
  EXPECT_TRUE(waitFor([&] { settle(); return browser->OriginPhotoAssetArray().size() == 3; }));
  settle();
  EXPECT_EQ(browser->OriginPhotoAssetArray().size(), 3);
  EXPECT_EQ(browser->AllSectionArray().size(), 1);
}

TEST_F(BrowserTest, AThumbnailForARecordTheCellNoLongerShowsIsDropped) {
  const QString red = addPhoto(day(2023, 1, 1), Qt::red);
  const QString blue = addPhoto(day(2023, 1, 2), Qt::blue);
  // With the cache empty, both pictures have to load in the background, so the red one can arrive
  // after the cell has moved on to blue.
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
  // Loose thresholds at the centre pixel allow for scaling and blending while still telling blue
  // from red.
  const QRgb centre = cell.thumbnail().pixel(cell.thumbnail().width() / 2, cell.thumbnail().height() / 2);
  EXPECT_GT(qBlue(centre), 200);
  EXPECT_LT(qRed(centre), 60);
}

TEST_F(BrowserTest, ScrollingKeepsOnlyTheCellsInSight) {
  // 60 photos over 20 days, three per day, so there are 20 sections.
  for (int i = 0; i < 60; ++i) addPhoto(day(2023, 1, 1 + i % 20, 8));
  PhotoBrowserVC* browser = openBrowser();
  const int inSight = browser->visibleCells().size();
  EXPECT_GT(inSight, 0);
  EXPECT_LT(inSight, 60);
  QScrollBar* bar = browser->PhotoCollectionView()->verticalScrollBar();
  bar->setValue(bar->maximum());
  settle();
  // The 8-cell allowance is room for partly visible rows; a grid that kept every cell it had shown
  // would exceed it.
  EXPECT_LE(browser->visibleCells().size(), inSight + 8);
  // Sections run newest first, so section 19 is the oldest day and row 2 is its third photo.
  EXPECT_TRUE(browser->cellAt(19, 2));  // the oldest day's last photo is now in sight
}

TEST_F(BrowserTest, TheGridKeepsItsPlaceWhenTheBrowserComesBackFromThePager) {
  // Each photo gets its own hue, so any shift in the shown part of the album changes the grabbed
  // image.
  for (int i = 0; i < 60; ++i) addPhoto(day(2023, 1, 1 + i % 20, 8), QColor::fromHsv(i * 6, 255, 255));
  PhotoBrowserVC* browser = openBrowser();
  QScrollArea* grid = browser->PhotoCollectionView();
  QScrollBar* bar = grid->verticalScrollBar();
  bar->setValue(bar->maximum() / 2);
  // Waits for the thumbnails, so the reference image already holds the pictures and not
  // placeholders.
  ThumbnailCache::instance().waitForWork();
  settle();
  const int place = bar->value();
  ASSERT_GT(place, 0);
  const QImage before = grid->grab().toImage();

  // Opening a photo and coming back: the cell wholly in sight nearest the middle of the grid (a
  // tap on a cell half under the navigation bar lands on the bar).
  const QRect sight = grid->viewport()->rect();
  PhotoAssetsViewCell* cell = nullptr;
  int best = INT_MAX;
  // Picks, by Manhattan distance, the cell nearest the viewport's centre among those wholly inside
  // it.
  for (PhotoAssetsViewCell* c : browser->visibleCells()) {
    const QRect place(c->mapTo(grid->viewport(), QPoint(0, 0)), c->size());
    const int off = (place.center() - sight.center()).manhattanLength();
    if (sight.contains(place) && off < best) {
      best = off;
      cell = c;
    }
  }
  ASSERT_TRUE(cell);
  Finger::tap(cell);
  ASSERT_TRUE(waitFor([&] {
    settle();
    return qobject_cast<ScanPhotoAlbumVC*>(nav->topViewController()) != nullptr;
  }));
  bool shown = false;
  QObject::connect(browser, &PhotoBrowserVC::assetsShown, browser, [&] { shown = true; });
  // The scroll position is checked twice: straight after the pop while the album is read again,
  // and after assetsShown.
  nav->popViewControllerAnimated(false);
  // While the album is read, and once it has answered.
  EXPECT_EQ(bar->value(), place);
  ASSERT_TRUE(waitFor([&] {
    settle();
    return shown;
  }));
  ThumbnailCache::instance().waitForWork();
  settle();
  EXPECT_EQ(bar->value(), place);
  // The grid must be pixel-identical to the reference, which also catches a redraw from another
  // part of the album.
  EXPECT_TRUE(grid->grab().toImage() == before) << "the grid shows another part of the album";
}

TEST_F(BrowserTest, APictureThatCannotBeReadShowsABrokenMarkInItsCell) {
  const QString readable = addPhoto(day(2023, 1, 1), Qt::green);
  const QString broken = addPhoto(day(2023, 1, 2), Qt::green);
  {
    // Overwrites the newer asset's file with bytes that are not an image; the scope closes the
    // file before the browser reads it.
    QFile file(PhotoLibrary::instance().assetForUrl(broken)->filePath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("this is no picture at all");
  }
  ThumbnailCache::instance().clear();
  PhotoBrowserVC* browser = openBrowser();
  ThumbnailCache::instance().waitForWork();
  settle();
  // The broken asset is the newer one (2023-01-02), so it is in section 0 and the readable one is
  // in section 1.
  PhotoAssetsViewCell* brokenCell = browser->cellAt(0, 0);
  PhotoAssetsViewCell* goodCell = browser->cellAt(1, 0);
  ASSERT_TRUE(brokenCell);
  ASSERT_TRUE(goodCell);
  ASSERT_EQ(brokenCell->assetUrl(), broken);
  ASSERT_EQ(goodCell->assetUrl(), readable);
  // What the cell paints inside its border: a mark of more than one colour, and not the photo.
  auto inner = [](PhotoAssetsViewCell* c) {
    const QImage shot = c->grab().toImage();
    // A 4-pixel inset leaves out the cell's border.
    return shot.copy(shot.rect().adjusted(4, 4, -4, -4));
  };
  const QImage mark = inner(brokenCell);
  QSet<QRgb> colours;
  for (int y = 0; y < mark.height(); ++y)
    for (int x = 0; x < mark.width(); ++x) colours.insert(mark.pixel(x, y));
  // More than two colours means something was drawn, not a flat fill.
  EXPECT_GT(colours.size(), 2) << "the cell is blank";
  const QImage photo = inner(goodCell);
  EXPECT_GT(qGreen(photo.pixel(photo.width() / 2, photo.height() / 2)), 200);
  // The mark's centre must not be the bright green of the real photo.
  EXPECT_LT(qGreen(mark.pixel(mark.width() / 2, mark.height() / 2)), 230);
}

TEST_F(BrowserTest, TheRefusedLibrarysMessageStaysClearOfTheScreensEdges) {
  PhotoLibrary::setAuthorizationStatus(PhotoLibrary::AuthorizationStatus::Denied);
  PhotoBrowserVC* browser = openBrowser();
  QLabel* message = browser->messageLabel();
  ASSERT_TRUE(message);
  ASSERT_TRUE(message->isVisible());
  // The text's ink: what changes on the screen when the message goes.
  QWidget* screen = browser->view();
  const QImage with = screen->grab().toImage();
  message->hide();
  const QImage without = screen->grab().toImage();
  message->show();
  int left = screen->width(), right = -1, rows = 0;
  for (int y = 0; y < with.height(); ++y) {
    bool inked = false;
    for (int x = 0; x < with.width(); ++x) {
      // A ratio below 3 is treated as antialiasing or blending noise rather than the text's own
      // pixels.
      if (contrastRatio(with.pixel(x, y), without.pixel(x, y)) < 3) continue;
      left = std::min(left, x);
      right = std::max(right, x);
      inked = true;
    }
    rows += inked;
  }
  ASSERT_GE(right, 0) << "nothing painted";
  // The text must keep 16 pixels clear of both side edges.
  EXPECT_GE(left, 16);
  EXPECT_LE(right, screen->width() - 1 - 16);
  // At least 24 inked rows means two lines of text of about 12 pixels each.
  EXPECT_GE(rows, 2 * 12) << "the whole text shows, on two lines";
  // Puts the authorization back for the tests that follow.
  PhotoLibrary::setAuthorizationStatus(PhotoLibrary::AuthorizationStatus::Authorized);
}

TEST_F(BrowserTest, TheBatchSelectShowsTheShareBarAndTheChecksAndLogsTheirTaps) {
  addPhoto(day(2023, 1, 1, 8));
  addPhoto(day(2023, 1, 1, 9));
  PhotoBrowserVC* browser = openBrowser();
  QWidget* view = browser->view();
  QWidget* bar = browser->bottomBar();
  QPushButton* share = browser->shareBatchBtn();
  EXPECT_TRUE(browser->isHideBottomBar());
  EXPECT_FALSE(bar->isVisibleTo(view));
  // The view is 375x667; the bar is a 44-pixel strip along the bottom, hidden until batch mode.
  EXPECT_EQ(bar->geometry(), QRect(0, 667 - 44, 375, 44));
  EXPECT_EQ(share->parentWidget(), bar);
  EXPECT_EQ(share->geometry(), QRect(10, 0, 44, 44));
  EXPECT_EQ(share->text(), "分享");
  EXPECT_EQ(browser->choseBatchBtn()->size(), QSize(26, 26));
  EXPECT_FALSE(browser->choseBatchBtn()->isVisibleTo(view));  // nothing on screen enters the mode
  ThumbnailCache::instance().waitForWork();  // the corner is compared with the photo painted
  settle();
  ASSERT_TRUE(browser->cellAt(0, 1));
  // The 24x24 top-right corner of a cell whose width is itemSide; the corner is grabbed before
  // batch mode as a reference.
  const QRect corner(int(browser->itemSide()) - 24, 0, 24, 24);
  const QImage plain = browser->cellAt(0, 1)->grab().toImage().copy(corner);

  LogCapture log;
  struct Step {
    const char* what;
    std::function<void()> act;
    bool batch;
  };
  // The first step enters batch mode through the button's click, and the second leaves it through
  // a direct call.
  const Step steps[] = {
      {"the toggle's tap", [&] { browser->choseBatchBtn()->click(); }, true},
      {"the toggle again", [&] { browser->choseBatchAction(); }, false},
  };
  for (const Step& step : steps) {
    step.act();
    settle();
    EXPECT_EQ(browser->isHideBottomBar(), !step.batch) << step.what;
    EXPECT_EQ(bar->isVisibleTo(view), step.batch) << step.what;
    for (const auto& section : browser->AllSectionArray())
      for (const PhotoAssetModel& m : section) {
        EXPECT_EQ(m.isShowCheckBtn(), step.batch) << step.what;
        EXPECT_FALSE(m.isSelectPhoto()) << step.what;
      }
    for (const PhotoAssetModel& m : browser->OriginPhotoAssetArray()) EXPECT_EQ(m.isShowCheckBtn(), step.batch);
    PhotoAssetsViewCell* cell = browser->cellAt(0, 1);
    ASSERT_TRUE(cell) << step.what;
    EXPECT_EQ(cell->checkButton()->isVisibleTo(cell), step.batch) << step.what;
    // The check picture shows in the cell's top-right corner, and the bar's title reads.
    EXPECT_EQ(cell->grab().toImage().copy(corner) != plain, step.batch) << step.what;
    if (!step.batch) continue;
    EXPECT_EQ(cell->checkButton()->geometry(), corner);
    // Samples the bar's area around the share title, 12 pixels in from its left and 8 down, and
    // requires a contrast of at least 4.5.
    EXPECT_GE(textContrast(view->grab().toImage().copy(bar->geometry().topLeft().x() + 12,
                                                       bar->geometry().top() + 8, 40, 28)),
              4.5);

    // Each check tap logs the state before it; the tap does not open the pager.
    QTest::mouseClick(cell->checkButton(), Qt::LeftButton);
    EXPECT_TRUE(cell->isSelected());
    EXPECT_EQ(log.matching("didDeselect:section-->0,row-->1").size(), 1);
    QTest::mouseClick(cell->checkButton(), Qt::LeftButton);
    EXPECT_FALSE(cell->isSelected());
    EXPECT_EQ(log.matching("didSelect:section-->0,row-->1").size(), 1);
    EXPECT_EQ(nav->topViewController(), browser);
    // A tap on the share button writes its title to the log.
    QTest::mouseClick(share, Qt::LeftButton);
    EXPECT_EQ(log.matching("分享").size(), 1);
  }
  // In the mode too, a tap on a photo opens the pager at it.
  browser->choseBatchAction();
  Finger::tap(browser->cellAt(0, 1));
  ASSERT_TRUE(waitFor([&] {
    settle();
    return qobject_cast<ScanPhotoAlbumVC*>(nav->topViewController()) != nullptr;
  }));
  auto* pager = qobject_cast<ScanPhotoAlbumVC*>(nav->topViewController());
  ASSERT_TRUE(pager);
  // Cell (0,1) has flat index 1.
  EXPECT_EQ(pager->currentPage(), 1);
}

// The grid follows a finger: a drag scrolls it, a tap on a thumbnail still opens the pager, and
// a pull from the top starts a refresh.
TEST_F(BrowserTest, DraggingScrollsTheGridTapsOpenAndAPullFromTheTopRefreshes) {
  for (int i = 0; i < 48; ++i) addPhoto(day(2021, 5, 1 + i % 20, 8));
  PhotoBrowserVC* browser = openBrowser();
  QScrollArea* grid = browser->PhotoCollectionView();
  QWidget* viewport = grid->viewport();
  // A scroll range over 200 leaves room for the 300-pixel drag to move the grid.
  ASSERT_GT(grid->verticalScrollBar()->maximum(), 200);

  const QPoint low(viewport->width() / 2, viewport->height() - 40);
  Finger::drag(viewport, low, low - QPoint(0, 300));
  // The drag moves the grid at least 150 of its 300 pixels.
  EXPECT_GT(grid->verticalScrollBar()->value(), 150);
  EXPECT_EQ(nav->topViewController(), browser);  // the drag opened nothing

  Finger::drag(viewport, QPoint(low.x(), 60), QPoint(low.x(), viewport->height() - 20));
  // Two downward drags make sure the grid is back at the very top before the pull.
  Finger::drag(viewport, QPoint(low.x(), 60), QPoint(low.x(), viewport->height() - 20));
  ASSERT_EQ(grid->verticalScrollBar()->value(), 0);

  bool refreshed = false;
  QObject::connect(browser->refreshHeader(), &RefreshHeader::refreshRequested, browser, [&] { refreshed = true; });
  // A pull of six times the trigger distance, starting 20 pixels below the top.
  Finger::drag(viewport, QPoint(low.x(), 20), QPoint(low.x(), 20 + 6 * RefreshHeader::kTriggerDistance));
  EXPECT_TRUE(refreshed);
  // Waits up to 5000 ms for the refresh to finish, so the tap below lands on a settled grid.
  waitFor([&] { settle(); return !browser->refreshHeader()->isRefreshing(); }, 5000);

  PhotoAssetsViewCell* cell = browser->cellAt(0, 1);
  ASSERT_TRUE(cell);
  Finger::tap(cell);
  settle();
  EXPECT_TRUE(qobject_cast<ScanPhotoAlbumVC*>(nav->topViewController()));
}
