#include "media/AlbumFixture.h"

#include "media/ScanPicArrayCell.h"
#include "platform/editor/PhotoEditorViewController.h"
#include "platform/photos/JpegCodec.h"
#include "platform/ui/AlertController.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>

using namespace platform;

namespace {
class PagerTest : public AlbumFixture {
protected:
  // `n` photos, the i-th added of its own colour and dated a day after the one before.
  QStringList fill(int n) {
    QStringList urls;
    for (int i = 0; i < n; ++i) urls << addPhoto(day(2020, 1, 1 + i), QColor::fromHsv(i * 30 % 360, 255, 255));
    return urls;
  }
  static QString title(ScanPhotoAlbumVC* pager) { return pager->numberLabel()->text(); }
  // Asks for a rebuild (or anything that ends in one) and waits for it.
  bool waitForRebuild(ScanPhotoAlbumVC* pager, const std::function<void()>& start) {
    bool done = false;
    auto c = QObject::connect(pager, &ScanPhotoAlbumVC::rebuilt, pager, [&] { done = true; });
    start();
    const bool ok = waitFor([&] { settle(); return done; }, 10000);
    QObject::disconnect(c);
    return ok;
  }
  bool confirmDeletion(ScanPhotoAlbumVC* pager) {
    pager->deletePhotoClick();
    settle();
    AlertController* prompt = alert();
    if (!prompt) return false;
    return prompt->pressButton(QStringLiteral("删除"));
  }
};
}  // namespace

TEST_F(PagerTest, TheTitleFollowsOpeningAndEverySettleOfThePager) {
  fill(12);
  ScanPhotoAlbumVC* pager = openPager(albumNewestFirst(), 5);
  EXPECT_EQ(title(pager), "6/12");
  const int w = pager->collectionView()->width();
  EXPECT_EQ(pager->contentOffset(), 5 * w);
  ASSERT_TRUE(pager->cellForPage(5));
  EXPECT_EQ(pager->cellForPage(5)->assetUrl(), pager->scanArray()[5].photoAssetURL());

  pager->setContentOffset(6 * w);
  EXPECT_EQ(title(pager), "7/12");
  EXPECT_EQ(pager->currentPage(), 6);

  // A drag that comes to rest without a fling still moves the page acted on.
  ScanPicArrayCell* cell = pager->cellForPage(6);
  ASSERT_TRUE(cell);
  const QPoint mid(cell->width() / 2, cell->height() / 2);
  // The finger's place on the screen; the cell moves under it as the pager follows.
  const QPoint origin = cell->mapToGlobal(QPoint(0, 0));
  auto send = [&](QEvent::Type type, const QPoint& at, Qt::MouseButtons held) {
    QMouseEvent e(type, at, origin + at, Qt::LeftButton, held, Qt::NoModifier);
    QApplication::sendEvent(cell, &e);
  };
  send(QEvent::MouseButtonPress, mid, Qt::LeftButton);
  for (int dx = 20; dx <= 300; dx += 20) send(QEvent::MouseMove, mid + QPoint(-dx, 0), Qt::LeftButton);
  send(QEvent::MouseButtonRelease, mid + QPoint(-300, 0), Qt::NoButton);
  settle();
  EXPECT_EQ(pager->currentPage(), 7);
  EXPECT_EQ(title(pager), "8/12");
  EXPECT_EQ(pager->contentOffset(), 7 * w);
}

TEST_F(PagerTest, ADoubleTapZoomsInAndOutAndOnlyASingleTapTogglesTheBars) {
  fill(2);
  ScanPhotoAlbumVC* pager = openPager(albumNewestFirst(), 0);
  ScanPicArrayCell* cell = pager->cellForPage(0);
  ASSERT_TRUE(cell);
  const QPoint at(cell->width() / 3, cell->height() / 2);
  QTest::mouseClick(cell, Qt::LeftButton, {}, at);
  QTest::mouseClick(cell, Qt::LeftButton, {}, at);
  EXPECT_DOUBLE_EQ(cell->zoomScale(), 3.0);
  advance(QApplication::doubleClickInterval() + 10);
  EXPECT_FALSE(pager->isFullScreenPic());
  QTest::mouseClick(cell, Qt::LeftButton, {}, at);
  QTest::mouseClick(cell, Qt::LeftButton, {}, at);
  EXPECT_DOUBLE_EQ(cell->zoomScale(), 1.0);

  advance(QApplication::doubleClickInterval() + 10);
  QTest::mouseClick(cell, Qt::LeftButton, {}, at);
  EXPECT_FALSE(pager->isFullScreenPic());  // still waiting for a second tap
  advance(QApplication::doubleClickInterval() + 10);
  EXPECT_TRUE(pager->isFullScreenPic());
  EXPECT_TRUE(nav->isNavigationBarHidden());
  EXPECT_FALSE(pager->bottomView()->isVisibleTo(pager->view()));
  pager->singleTapHandle();
  EXPECT_FALSE(nav->isNavigationBarHidden());

  cell->setZoomScale(10);
  EXPECT_DOUBLE_EQ(cell->zoomScale(), 3.0);
  cell->setZoomScale(0.2);
  EXPECT_DOUBLE_EQ(cell->zoomScale(), 1.0);
}

TEST_F(PagerTest, ARebuildShowsTheAlbumReversedAndAnEmptyOnePopsAndReports) {
  const QStringList urls = fill(4);
  ScanPhotoAlbumVC* pager = openPager({}, 0);  // popped at once: an empty list
  EXPECT_NE(nav->topViewController(), pager);
  pager = openPager(albumNewestFirst(), 0);
  ASSERT_TRUE(waitForRebuild(pager, [&] { pager->reloadAllAssetsAfterBrenkEdit(2); }));
  EXPECT_EQ(title(pager), "3/4");
  EXPECT_EQ(pager->scanArray()[2].photoAssetURL(), urls[1]);

  QList<PhotoAssetModel> reported{PhotoAssetModel()};
  QObject::connect(pager, &ScanPhotoAlbumVC::feedBackAssetsArrayAfterOperate, pager,
                   [&](const QList<PhotoAssetModel>& l) { reported = l; });
  bool deleted = false;
  PhotoLibrary::instance().deleteAssets(urls, [&](bool ok, const QString&) { deleted = ok; });
  PhotoLibrary::instance().waitForWork();
  ASSERT_TRUE(deleted);
  ASSERT_TRUE(waitForRebuild(pager, [&] { pager->reloadAllAssetsAfterBrenkEdit(0); }));
  EXPECT_TRUE(reported.isEmpty());
  EXPECT_NE(nav->topViewController(), pager);
}

TEST_F(PagerTest, DeletionRemovesExactlyThePhotoShownAfterAConfirmation) {
  struct Row {
    int page;
    QString titleAfter;
  };
  for (const Row& r : {Row{0, "1/2"}, Row{1, "1/2"}, Row{2, "2/2"}}) {
    for (const auto& m : albumNewestFirst()) {
      PhotoLibrary::instance().deleteAssets({m.photoAssetURL()}, nullptr);
      PhotoLibrary::instance().waitForWork();
    }
    fill(3);
    ScanPhotoAlbumVC* pager = openPager(albumNewestFirst(), r.page);
    const QString shown = pager->scanArray()[r.page].photoAssetURL();
    pager->deletePhotoClick();
    settle();
    ASSERT_TRUE(alert());
    alert()->pressButton(QStringLiteral("取消"));
    settle();
    PhotoLibrary::instance().waitForWork();
    EXPECT_EQ(albumNewestFirst().size(), 3) << "cancelled, nothing deleted";

    ASSERT_TRUE(waitForRebuild(pager, [&] { ASSERT_TRUE(confirmDeletion(pager)); }));
    EXPECT_FALSE(PhotoLibrary::instance().assetForUrl(shown)) << r.page;
    EXPECT_EQ(albumNewestFirst().size(), 2);
    EXPECT_EQ(title(pager), r.titleAfter) << r.page;
    nav->popToRootViewControllerAnimated(false);
    settle();
  }
}

TEST_F(PagerTest, DeletionActsOnTheShownPhotoWhenAlbumAndDateOrderDisagreeAndSparesOtherAlbums) {
  // Another app placed an older photo last; a second album of the same title holds one more.
  const QString newest = addPhoto(day(2024, 1, 3));
  const QString middle = addPhoto(day(2024, 1, 2));
  const QString older = addPhoto(day(2019, 1, 1));
  ASSERT_TRUE(PhotoLibrary::instance().addAlbum(PhotoBrowserVC::kAlbumTitle));
  PhotoBrowserVC* browser = openBrowser();
  ASSERT_EQ(browser->OriginPhotoAssetArray().size(), 3);
  EXPECT_EQ(browser->OriginPhotoAssetArray()[0].photoAssetURL(), newest);
  browser->collectionViewDidSelectItem(0, 0);
  settle();
  auto* pager = qobject_cast<ScanPhotoAlbumVC*>(nav->topViewController());
  ASSERT_TRUE(pager);
  ASSERT_TRUE(waitForRebuild(pager, [&] { ASSERT_TRUE(confirmDeletion(pager)); }));
  EXPECT_FALSE(PhotoLibrary::instance().assetForUrl(newest));
  EXPECT_TRUE(PhotoLibrary::instance().assetForUrl(middle));
  EXPECT_TRUE(PhotoLibrary::instance().assetForUrl(older));
}

TEST_F(PagerTest, DeletingTheLastPhotoPopsThePagerAndTheBrowserSaysTheAlbumIsEmpty) {
  addPhoto(day(2024, 1, 3));
  PhotoBrowserVC* browser = openBrowser();
  browser->collectionViewDidSelectItem(0, 0);
  settle();
  auto* pager = qobject_cast<ScanPhotoAlbumVC*>(nav->topViewController());
  ASSERT_TRUE(pager);
  bool shown = false;
  QObject::connect(browser, &PhotoBrowserVC::assetsShown, browser, [&] { shown = true; });
  ASSERT_TRUE(confirmDeletion(pager));
  ASSERT_TRUE(waitFor([&] { settle(); return shown; }, 10000));
  EXPECT_EQ(nav->topViewController(), browser);
  ASSERT_TRUE(browser->messageLabel());
  EXPECT_EQ(browser->messageLabel()->text(), PhotoBrowserVC::kEmptyText);
}

TEST_F(PagerTest, AnEditSavedBecomesPageZeroAndACancelSavesNothing) {
  fill(2);
  ScanPhotoAlbumVC* pager = openPager(albumNewestFirst(), 1);
  pager->editPhotoClick();
  ASSERT_TRUE(waitFor([&] { settle(); return pager->editor() != nullptr; }));
  QPointer<PhotoEditorViewController> editor = pager->editor();
  EXPECT_EQ(pager->presentedViewController(), editor);
  editor->save();  // nothing changed: a cancel
  settle();
  EXPECT_EQ(pager->presentedViewController(), nullptr);
  PhotoLibrary::instance().waitForWork();
  EXPECT_EQ(albumNewestFirst().size(), 2);

  const QStringList before = {pager->scanArray()[0].photoAssetURL(), pager->scanArray()[1].photoAssetURL()};
  pager->editPhotoClick();
  ASSERT_TRUE(waitFor([&] { settle(); return pager->editor() && (editor.isNull() || pager->editor() != editor); }));
  pager->editor()->rotate();
  ASSERT_TRUE(waitForRebuild(pager, [&] { pager->editor()->save(); }));
  EXPECT_EQ(pager->presentedViewController(), nullptr);
  EXPECT_EQ(title(pager), "1/3");
  EXPECT_FALSE(before.contains(pager->scanArray()[0].photoAssetURL()));
  const auto saved = PhotoLibrary::instance().assetForUrl(pager->scanArray()[0].photoAssetURL());
  ASSERT_TRUE(saved);
  const QImage picture = saved->fullScreenImage();
  EXPECT_GT(picture.height(), picture.width());  // the 8 × 6 photo, turned
}
