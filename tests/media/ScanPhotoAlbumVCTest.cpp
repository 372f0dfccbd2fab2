/*
 * Drives the photo pager, ScanPhotoAlbumVC, and its pages, ScanPicArrayCell, through the
 * AlbumFixture: titles and offsets as pages settle, single and double taps, pinch, touchpad and
 * Ctrl-wheel zoom, deletion, editing, unreadable pictures, and paging by drag, wheel and keys.
 * Photos are added a day apart, and albumNewestFirst lists them newest first, which is the order
 * the pager's pages take. Reads, rebuilds and settles finish later, so steps end with settle,
 * advance or waitForWork, and rebuilds are awaited through the pager's rebuilt signal. Table tests
 * usually open a fresh pager for each row and pop back to the root afterwards.
 */
#include "media/AlbumFixture.h"

#include "media/ScanPicArrayCell.h"
#include "platform/editor/PhotoEditorViewController.h"
#include "platform/photos/JpegCodec.h"
#include "platform/social/WeChatComponent.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/PagingScrollView.h"
#include "support/Finger.h"

#include <QApplication>
#include <QGestureEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPinchGesture>
#include <QPointingDevice>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>

using namespace platform;

namespace {
// Helpers shared by the pager tests: filling the album, sending zoom and tap input to a page,
// mapping points into the picture, and delivering drags and wheels to the window.
class PagerTest : public AlbumFixture {
protected:
  // `n` photos, the i-th added of its own colour and dated a day after the one before.
  QStringList fill(int n) {
    QStringList urls;
    // The hue steps by 30 degrees and wraps after twelve photos; dates rise with `i`, so
    // newest-first order is the reverse of the order added, and page 0 holds the last photo added.
    for (int i = 0; i < n; ++i) urls << addPhoto(day(2020, 1, 1 + i), QColor::fromHsv(i * 30 % 360, 255, 255));
    return urls;
  }
  static QString title(ScanPhotoAlbumVC* pager) { return pager->numberLabel()->text(); }
  // Asks for a rebuild (or anything that ends in one) and waits for it.
  bool waitForRebuild(ScanPhotoAlbumVC* pager, const std::function<void()>& start) {
    bool done = false;
    // Connects before `start` runs, so a rebuild emitted inside `start` is still caught;
    // disconnects afterwards because the lambda captures the local `done`.
    auto c = QObject::connect(pager, &ScanPhotoAlbumVC::rebuilt, pager, [&] { done = true; });
    start();
    const bool ok = waitFor([&] { settle(); return done; }, 10000);
    QObject::disconnect(c);
    return ok;
  }
  // One pinch update at `at` (cell coordinates) that scales by `factor`, as a touch screen's
  // gesture or as a touchpad's native zoom.
  static void pinch(ScanPicArrayCell* cell, double factor, const QPoint& at) {
    const QPointF global = cell->mapToGlobal(QPointF(at));
    // The start, last and current centre are one point, so the gesture has no pan and only scales
    // about `at`; the scale and total factors are equal, as for a gesture with a single update.
    QPinchGesture gesture;
    gesture.setStartCenterPoint(global);
    gesture.setLastCenterPoint(global);
    gesture.setCenterPoint(global);
    gesture.setScaleFactor(factor);
    gesture.setTotalScaleFactor(factor);
    gesture.setChangeFlags(QPinchGesture::ScaleFactorChanged);
    QGestureEvent event({&gesture});
    QApplication::sendEvent(cell, &event);
  }
  static void touchpadZoom(ScanPicArrayCell* cell, double factor, const QPoint& at) {
    const QPointF global = cell->mapToGlobal(QPointF(at));
    // A native zoom carries the factor minus one, so a factor of 1.5 sends 0.5; the event goes
    // straight to the cell.
    QNativeGestureEvent event(Qt::ZoomNativeGesture, QPointingDevice::primaryPointingDevice(), 2, QPointF(at),
                              QPointF(at), global, factor - 1.0, QPointF(), 1);
    QApplication::sendEvent(cell, &event);
  }
  static void doubleTap(ScanPicArrayCell* cell, const QPoint& at) {
    QTest::mouseClick(cell, Qt::LeftButton, {}, at);
    QTest::mouseClick(cell, Qt::LeftButton, {}, at);
    // Advancing past the double-click interval lets any pending single-tap decision run out, so
    // the next step's click cannot pair with these two.
    advance(QApplication::doubleClickInterval() + 10);
  }
  // The point of the unzoomed picture under `at` (cell coordinates).
  static QPointF pictureAt(ScanPicArrayCell* cell, const QPoint& at) {
    // Maps into the image view, then divides by the zoom; at zoom 2, a point 200 px into the image
    // view is picture point 100.
    return QPointF(cell->imageView()->mapFrom(cell, at)) / cell->zoomScale();
  }
  // Photos of clearly different colours, the i-th added dated a day after the one before; each
  // colour by its URL.
  QHash<QString, QColor> fillColours(int n, const QSize& size = QSize(60, 90)) {
    // The six colours repeat, so photos 0 and 6 share one; the hash is keyed by URL because pages
    // are newest first, the reverse of the order added.
    static const QColor colours[] = {Qt::red, Qt::green, Qt::blue, Qt::yellow, Qt::magenta, Qt::cyan};
    QHash<QString, QColor> byUrl;
    for (int i = 0; i < n; ++i)
      byUrl.insert(addPhoto(day(2021, 3, 1 + i), colours[i % 6], PhotoBrowserVC::kAlbumTitle, size), colours[i % 6]);
    return byUrl;
  }
  // What the pager's view paints, once the pages have read their pictures.
  static QImage painted(ScanPhotoAlbumVC* pager) {
    // waitForWork lets the background reads finish and settle delivers their answers before the
    // view is grabbed.
    PhotoLibrary::instance().waitForWork();
    settle();
    return pager->view()->grab().toImage();
  }
  static bool near(const QColor& a, const QColor& b) {
    // A per-channel tolerance under 48 allows for scaling and blending while still telling the six
    // colours apart.
    return qAbs(a.red() - b.red()) < 48 && qAbs(a.green() - b.green()) < 48 && qAbs(a.blue() - b.blue()) < 48;
  }
  // The pager rests on `page`: offset, page, title and the picture in the middle of the view all
  // agree with it.
  static void expectRestsOn(ScanPhotoAlbumVC* pager, int page, const QHash<QString, QColor>& colours) {
    ASSERT_LT(page, pager->scanArray().size());
    EXPECT_EQ(pager->currentPage(), page);
    EXPECT_EQ(title(pager), QString("%1/%2").arg(page + 1).arg(pager->scanArray().size()));
    // The offset is page times the collection view's width; with a 375-wide view, page 2 rests at
    // 750.
    EXPECT_EQ(pager->contentOffset(), page * pager->collectionView()->width());
    const QImage shot = painted(pager);
    const QColor middle = shot.pixelColor(shot.width() / 2, shot.height() / 2);
    // Comparing the centre pixel with the colour of scanArray[page]'s URL shows the drawn page
    // matches the record the pager acts on, not just its index.
    const QColor expected = colours.value(pager->scanArray()[page].photoAssetURL());
    EXPECT_TRUE(near(middle, expected)) << "painted " << middle.name().toStdString() << ", page " << page << " is "
                                        << expected.name().toStdString();
  }
  // A press at `fromX`, `steps` moves to `toX` `msPerStep` apart and a release `holdMs` after the
  // last move, delivered to the window as the window system does; then time to settle.
  void dragOnWindow(int fromX, int toX, int steps, int msPerStep, int holdMs = 1) {
    QWindow* w = win->windowHandle();
    const int y = win->height() / 2;
    QTest::mousePress(w, Qt::LeftButton, {}, QPoint(fromX, y));
    // Integer steps: from 300 to 60 in 6 steps, the moves land at 260, 220, 180, 140, 100 and 60,
    // each `msPerStep` after the one before, so the drag has a speed.
    for (int i = 1; i <= steps; ++i) QTest::mouseMove(w, QPoint(fromX + (toX - fromX) * i / steps, y), msPerStep);
    // A long `holdMs` lets time pass between the last move and the release, as in a slow drag that
    // stops before letting go.
    QTest::mouseRelease(w, Qt::LeftButton, {}, QPoint(toX, y), holdMs);
    // One second for any settle after the release.
    advance(1000);
  }
  // A wheel or touchpad event at the window's middle, as the window system delivers it.
  void wheelOnWindow(const QPoint& angle, const QPoint& pixels = {}, Qt::ScrollPhase phase = Qt::NoScrollPhase,
                     Qt::KeyboardModifiers modifiers = Qt::NoModifier, std::optional<QPointF> where = std::nullopt) {
    QWindow* w = win->windowHandle();
    // With no `where`, the event lands at the window's centre.
    Finger::wheel(w, where.value_or(QPointF(w->width() / 2.0, w->height() / 2.0)), angle, pixels, phase, modifiers);
  }
  bool confirmDeletion(ScanPhotoAlbumVC* pager) {
    pager->deletePhotoClick();
    settle();
    AlertController* prompt = alert();
    if (!prompt) return false;
    // Returns false when no alert appeared, otherwise the result of pressing the delete button by
    // its title.
    return prompt->pressButton(QStringLiteral("删除"));
  }
};
}  // namespace

TEST_F(PagerTest, TheTitleFollowsOpeningAndEverySettleOfThePager) {
  fill(12);
  // Index 5 of twelve photos shows the one-based title 6/12.
  ScanPhotoAlbumVC* pager = openPager(albumNewestFirst(), 5);
  EXPECT_EQ(title(pager), "6/12");
  const int w = pager->collectionView()->width();
  EXPECT_EQ(pager->contentOffset(), 5 * w);
  ASSERT_TRUE(pager->cellForPage(5));
  EXPECT_EQ(pager->cellForPage(5)->assetUrl(), pager->scanArray()[5].photoAssetURL());

  // Setting the offset updates the title and the current page at once, with no settle needed.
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
    // Local positions move while the global position keeps the origin taken before the drag, so
    // the global point follows the finger even as the cell slides under it.
    QMouseEvent e(type, at, origin + at, Qt::LeftButton, held, Qt::NoModifier);
    QApplication::sendEvent(cell, &e);
  };
  send(QEvent::MouseButtonPress, mid, Qt::LeftButton);
  // Fifteen moves of 20 px, 300 px to the left in all; the release comes at the last position,
  // with no fast final motion.
  for (int dx = 20; dx <= 300; dx += 20) send(QEvent::MouseMove, mid + QPoint(-dx, 0), Qt::LeftButton);
  send(QEvent::MouseButtonRelease, mid + QPoint(-300, 0), Qt::NoButton);
  advance(1000);  // the settle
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
  // Two clicks within the double-click interval zoom to 3 at once, without waiting.
  QTest::mouseClick(cell, Qt::LeftButton, {}, at);
  QTest::mouseClick(cell, Qt::LeftButton, {}, at);
  EXPECT_DOUBLE_EQ(cell->zoomScale(), 3.0);
  // Waiting past the interval shows the double tap did not also count as a single tap and hide the
  // bars.
  advance(QApplication::doubleClickInterval() + 10);
  EXPECT_FALSE(pager->isFullScreenPic());
  QTest::mouseClick(cell, Qt::LeftButton, {}, at);
  QTest::mouseClick(cell, Qt::LeftButton, {}, at);
  EXPECT_DOUBLE_EQ(cell->zoomScale(), 1.0);

  advance(QApplication::doubleClickInterval() + 10);
  QTest::mouseClick(cell, Qt::LeftButton, {}, at);
  // A single tap is held back for the whole interval in case a second tap follows; only then are
  // the bars hidden.
  EXPECT_FALSE(pager->isFullScreenPic());  // still waiting for a second tap
  advance(QApplication::doubleClickInterval() + 10);
  EXPECT_TRUE(pager->isFullScreenPic());
  EXPECT_TRUE(nav->isNavigationBarHidden());
  EXPECT_FALSE(pager->bottomView()->isVisibleTo(pager->view()));
  // Calling the single-tap handler directly toggles the bars back on.
  pager->singleTapHandle();
  EXPECT_FALSE(nav->isNavigationBarHidden());

  // setZoomScale clamps to the range 1 to 3: asking for 10 gives 3, and 0.2 gives 1.
  cell->setZoomScale(10);
  EXPECT_DOUBLE_EQ(cell->zoomScale(), 3.0);
  cell->setZoomScale(0.2);
  EXPECT_DOUBLE_EQ(cell->zoomScale(), 1.0);
}

TEST_F(PagerTest, ARebuildShowsTheAlbumReversedAndAnEmptyOnePopsAndReports) {
  const QStringList urls = fill(4);
  // An empty list makes the pager pop itself at once, so it is no longer on top.
  ScanPhotoAlbumVC* pager = openPager({}, 0);  // popped at once: an empty list
  EXPECT_NE(nav->topViewController(), pager);
  pager = openPager(albumNewestFirst(), 0);
  // `urls` holds the oldest first and the pager the newest first, so index 2 of 4 is urls[4 - 1 -
  // 2], urls[1].
  ASSERT_TRUE(waitForRebuild(pager, [&] { pager->reloadAllAssetsAfterBrenkEdit(2); }));
  EXPECT_EQ(title(pager), "3/4");
  EXPECT_EQ(pager->scanArray()[2].photoAssetURL(), urls[1]);

  // Seeded with one element, so isEmpty below shows the signal really fired with an empty list.
  QList<PhotoAssetModel> reported{PhotoAssetModel()};
  QObject::connect(pager, &ScanPhotoAlbumVC::feedBackAssetsArrayAfterOperate, pager,
                   [&](const QList<PhotoAssetModel>& l) { reported = l; });
  bool deleted = false;
  // Deletes every photo, so the rebuild finds nothing: the pager reports an empty list and pops.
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
  // Expected titles after deleting the shown page out of three: page 0 gives 1/2, page 1 gives
  // 1/2, and page 2, the last, gives 2/2.
  for (const Row& r : {Row{0, "1/2"}, Row{1, "1/2"}, Row{2, "2/2"}}) {
    // Empties the album before each row, so every row starts from exactly three photos.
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
    // Cancelling first must delete nothing.
    alert()->pressButton(QStringLiteral("取消"));
    settle();
    PhotoLibrary::instance().waitForWork();
    EXPECT_EQ(albumNewestFirst().size(), 3) << "cancelled, nothing deleted";

    // The confirmation runs inside `start`, so the rebuild it triggers is awaited.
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
  // The browser lists the three photos newest first, whatever their order in the album, so item 0
  // opens the pager on the newest.
  ASSERT_EQ(browser->OriginPhotoAssetArray().size(), 3);
  EXPECT_EQ(browser->OriginPhotoAssetArray()[0].photoAssetURL(), newest);
  browser->collectionViewDidSelectItem(0, 0);
  settle();
  auto* pager = qobject_cast<ScanPhotoAlbumVC*>(nav->topViewController());
  ASSERT_TRUE(pager);
  // Only the newest, the shown photo, may go; the other two and the second album are left alone.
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
  // Connected before the deletion, so an assetsShown emitted during the pop is not missed.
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
  // Saving with nothing changed acts as a cancel: the editor is dismissed and the album still
  // holds two photos.
  editor->save();  // nothing changed: a cancel
  settle();
  EXPECT_EQ(pager->presentedViewController(), nullptr);
  PhotoLibrary::instance().waitForWork();
  EXPECT_EQ(albumNewestFirst().size(), 2);

  const QStringList before = {pager->scanArray()[0].photoAssetURL(), pager->scanArray()[1].photoAssetURL()};
  pager->editPhotoClick();
  // The first editor is held by a QPointer, so it reads null once deleted; either that or a
  // different pointer shows a new editor has opened.
  ASSERT_TRUE(waitFor([&] { settle(); return pager->editor() && (editor.isNull() || pager->editor() != editor); }));
  pager->editor()->rotate();
  // Saving a rotation adds a third photo, which becomes page zero with a URL that is neither of
  // the two before.
  ASSERT_TRUE(waitForRebuild(pager, [&] { pager->editor()->save(); }));
  EXPECT_EQ(pager->presentedViewController(), nullptr);
  EXPECT_EQ(title(pager), "1/3");
  EXPECT_FALSE(before.contains(pager->scanArray()[0].photoAssetURL()));
  const auto saved = PhotoLibrary::instance().assetForUrl(pager->scanArray()[0].photoAssetURL());
  ASSERT_TRUE(saved);
  const QImage picture = saved->fullScreenImage();
  EXPECT_GT(picture.height(), picture.width());  // the 8 × 6 photo, turned
}

TEST_F(PagerTest, PinchAndDoubleTapShareOneZoomHeldBetweenOneAndThree) {
  enum Kind { Pinch, Touchpad, DoubleTap };
  struct Step {
    Kind kind;
    double factor;  // pinches only
    double zoomAfter;
  };
  struct Row {
    const char* name;
    std::vector<Step> steps;
  };
  // Zoom multiplies by each factor and is clamped after every step: 1.5, then 2.25, then 3.375
  // held at 3, and 0.5 from there gives 1.5, with none of the clamped excess kept.
  const std::vector<Row> rows = {
      {"spreading past 3 holds at 3; closing from there zooms out at once",
       {{Pinch, 1.5, 1.5}, {Pinch, 1.5, 2.25}, {Pinch, 1.5, 3.0}, {Pinch, 0.5, 1.5}}},
      {"closing below 1 holds at 1", {{Pinch, 0.5, 1.0}, {Pinch, 2.0, 2.0}, {Pinch, 0.25, 1.0}}},
      {"a touchpad's zoom, held the same way", {{Touchpad, 1.5, 1.5}, {Touchpad, 3.0, 3.0}, {Touchpad, 0.2, 1.0}}},
      {"a double tap after a pinch scales the pinched zoom, then zooms out",
       {{Pinch, 2.0, 2.0}, {DoubleTap, 0, 3.0}, {DoubleTap, 0, 1.0}}},
      {"a double tap zooming out from a pinch below 3 goes to 1",
       {{DoubleTap, 0, 3.0}, {Pinch, 0.6, 1.8}, {DoubleTap, 0, 1.0}, {DoubleTap, 0, 3.0}}},
      {"pinched to 3, a double tap has nowhere to go; the next zooms out",
       {{Touchpad, 3.0, 3.0}, {DoubleTap, 0, 3.0}, {DoubleTap, 0, 1.0}}},
  };
  fill(2);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ScanPhotoAlbumVC* pager = openPager(albumNewestFirst(), 0);
    ScanPicArrayCell* cell = pager->cellForPage(0);
    ASSERT_TRUE(cell);
    ASSERT_DOUBLE_EQ(cell->zoomScale(), 1.0);
    // An off-centre point, so the anchoring checks below are not met trivially by a zoom about the
    // centre.
    const QPoint at(cell->width() * 6 / 10, cell->height() * 45 / 100);
    for (size_t i = 0; i < row.steps.size(); ++i) {
      const Step& step = row.steps[i];
      SCOPED_TRACE(i);
      // The picture point under `at` is taken before each step and compared after it.
      const QPointF under = pictureAt(cell, at);
      if (step.kind == DoubleTap)
        doubleTap(cell, at);
      else if (step.kind == Pinch)
        pinch(cell, step.factor, at);
      else
        touchpadZoom(cell, step.factor, at);
      EXPECT_NEAR(cell->zoomScale(), step.zoomAfter, 1e-9);
      // At zoom 1 the whole picture is fitted to the page, so no point is anchored.
      if (cell->zoomScale() <= 1.0) continue;
      if (step.kind == DoubleTap) {
        // The tapped column of the picture comes to the middle of the page.
        const QPoint middle(cell->width() / 2, at.y());
        EXPECT_NEAR(pictureAt(cell, middle).x(), under.x(), 1.5);
      } else {
        // The picture point under the fingers stays under them.
        const QPointF now = pictureAt(cell, at);
        EXPECT_NEAR(now.x(), under.x(), 1.5);
        EXPECT_NEAR(now.y(), under.y(), 1.5);
      }
    }
    EXPECT_FALSE(pager->isFullScreenPic()) << "no zoom step is a single tap";
    nav->popToRootViewControllerAnimated(false);
    settle();
  }
}

TEST_F(PagerTest, APinchIsNeitherATapNorAPageTurnAndPagingAwayResetsTheZoom) {
  fill(3);
  ScanPhotoAlbumVC* pager = openPager(albumNewestFirst(), 1);
  ScanPicArrayCell* cell = pager->cellForPage(1);
  ASSERT_TRUE(cell);
  const int w = pager->collectionView()->width();
  const QPoint mid(cell->width() / 2, cell->height() / 2);
  // The first finger lands, the second spreads away from it, both lift.
  QTest::mousePress(cell, Qt::LeftButton, {}, mid);
  pinch(cell, 1.3, mid);
  QTest::mouseMove(cell, mid + QPoint(-40, 0));
  pinch(cell, 1.5, mid);
  QTest::mouseMove(cell, mid + QPoint(-120, 0));
  QTest::mouseRelease(cell, Qt::LeftButton, {}, mid + QPoint(-120, 0));
  // Waiting past the double-click interval shows the press and release did not count as a tap.
  advance(QApplication::doubleClickInterval() + 10);
  EXPECT_NEAR(cell->zoomScale(), 1.95, 1e-9);
  EXPECT_FALSE(pager->isFullScreenPic());
  // The 120 px of mouse movement during the pinch must not turn the page.
  EXPECT_EQ(pager->contentOffset(), w);
  EXPECT_EQ(pager->currentPage(), 1);

  // A one-finger drag then moves the zoomed picture, not the pager.
  const QPointF before = pictureAt(cell, mid);
  QTest::mousePress(cell, Qt::LeftButton, {}, mid);
  QTest::mouseMove(cell, mid + QPoint(-30, -20));
  QTest::mouseMove(cell, mid + QPoint(-60, -40));
  QTest::mouseRelease(cell, Qt::LeftButton, {}, mid + QPoint(-60, -40));
  settle();
  EXPECT_EQ(pager->contentOffset(), w);
  // At zoom 1.95 a drag of (-60, -40) moves the picture point under `mid` by 60 / 1.95 ≈ 30.8 and
  // 40 / 1.95 ≈ 20.5 picture units.
  EXPECT_NEAR(pictureAt(cell, mid).x(), before.x() + 60 / cell->zoomScale(), 1.5);
  EXPECT_NEAR(pictureAt(cell, mid).y(), before.y() + 40 / cell->zoomScale(), 1.5);

  // Leaving the page and coming back shows it whole again.
  pager->setContentOffset(2 * w);
  ASSERT_TRUE(pager->cellForPage(2));
  EXPECT_DOUBLE_EQ(pager->cellForPage(2)->zoomScale(), 1.0);
  pager->setContentOffset(w);
  ASSERT_TRUE(pager->cellForPage(1));
  EXPECT_DOUBLE_EQ(pager->cellForPage(1)->zoomScale(), 1.0);
  EXPECT_EQ(title(pager), "2/3");
}

TEST_F(PagerTest, TwoFingersSpreadingOnTheTouchScreenZoomThePageAndOneFingerStillTaps) {
  fill(1);
  ScanPhotoAlbumVC* pager = openPager(albumNewestFirst(), 0);
  ScanPicArrayCell* cell = pager->cellForPage(0);
  ASSERT_TRUE(cell);
  // Registered with the window system until deleted.
  const std::unique_ptr<QPointingDevice> device(QTest::createTouchDevice());
  // The touch device is kept as a raw pointer for QTest's touch calls, while the unique_ptr keeps
  // it alive for the whole test.
  QPointingDevice* screen = device.get();
  const QPoint mid(cell->width() / 2, cell->height() / 2);
  QWidget* top = cell->window();
  // Touch events go to the top-level window, so points on the cell are mapped into its
  // coordinates.
  auto on = [&](int dx) { return cell->mapTo(top, mid + QPoint(dx, 0)); };
  const QPointF under = pictureAt(cell, mid);
  // The two fingers start 80 px apart and end 160 px apart, a factor of 2.
  QTest::touchEvent(top, screen).press(0, on(-40)).press(1, on(40));
  QTest::touchEvent(top, screen).move(0, on(-50)).move(1, on(50));
  QTest::touchEvent(top, screen).move(0, on(-60)).move(1, on(60));
  QTest::touchEvent(top, screen).move(0, on(-80)).move(1, on(80));
  QTest::touchEvent(top, screen).release(0, on(-80)).release(1, on(80));
  settle();
  // The fingers spread to twice their distance; the recogniser may spend its first move on
  // starting, never more than that.
  EXPECT_GT(cell->zoomScale(), 1.5);
  EXPECT_LE(cell->zoomScale(), 2.0 + 1e-9);
  EXPECT_NEAR(pictureAt(cell, mid).x(), under.x(), 1.5);
  EXPECT_NEAR(pictureAt(cell, mid).y(), under.y(), 1.5);
  // Waiting past the interval shows the two-finger gesture raised no tap.
  advance(QApplication::doubleClickInterval() + 10);
  EXPECT_FALSE(pager->isFullScreenPic());

  // One finger's tap still reaches the page as a tap.
  QTest::touchEvent(top, screen).press(0, on(0));
  QTest::touchEvent(top, screen).release(0, on(0));
  advance(QApplication::doubleClickInterval() + 10);
  EXPECT_TRUE(pager->isFullScreenPic());
}

TEST_F(PagerTest, APageShowsItsPictureOnceReadAndAnAnswerForAnotherRecordNeverLandsOnIt) {
  fill(2);
  const QList<PhotoAssetModel> list = albumNewestFirst();
  // Of two photos, hue 30 is the second added and so the newest, on page 0; hue 0 is the first
  // added.
  const QColor first = QColor::fromHsv(30, 255, 255);  // the newest, page 0
  const QColor second = QColor::fromHsv(0, 255, 255);
  auto shows = [](const ScanPicArrayCell& cell, const QColor& colour) {
    if (cell.image().isNull()) return false;
    const QColor c = cell.image().pixelColor(cell.image().rect().center());
    return qAbs(c.red() - colour.red()) < 40 && qAbs(c.green() - colour.green()) < 40 &&
           qAbs(c.blue() - colour.blue()) < 40;
  };
  auto read = [] {
    PhotoLibrary::instance().waitForWork();
    settle();
  };
  // A standalone page outside any pager, given a fixed size so its image has a place to be laid
  // out.
  ScanPicArrayCell cell;
  cell.resize(375, 667);
  cell.setAssetModel(list[0]);
  EXPECT_TRUE(cell.image().isNull()) << "the picture is read off the main thread, not while the page is set";
  read();
  EXPECT_TRUE(shows(cell, first));

  // The page is reused for another record while its picture is still on the way, then for a
  // record whose asset is gone: the late answer is the other record's and must not show.
  cell.setAssetModel(list[1]);
  EXPECT_TRUE(cell.image().isNull()) << "a reused page never shows the record it held";
  PhotoLibrary::instance().waitForWork();  // the answer waits on the main queue
  PhotoAssetModel gone;
  gone.setPhotoAssetURL(PhotoAsset::urlFor("00000000-0000-0000-0000-000000000000", "JPG"));
  // After this switch to a record whose asset is gone, the waiting answer for list[1] must be
  // dropped, leaving the page with no image.
  cell.setAssetModel(gone);
  read();
  EXPECT_TRUE(cell.image().isNull());

  // Back and forth: the last record asked for is the one shown.
  cell.setAssetModel(list[0]);
  cell.setAssetModel(list[1]);
  read();
  EXPECT_TRUE(shows(cell, second));
}

TEST_F(PagerTest, MouseDragsOnTheWindowRestOnAPageThatIsShownTitledAndActedOn) {
  const QHash<QString, QColor> colours = fillColours(3);
  ScanPhotoAlbumVC* pager = openPager(albumNewestFirst(), 0);
  expectRestsOn(pager, 0, colours);
  struct Row {
    const char* name;
    int fromX, toX, steps, msPerStep, holdMs;
    int page;
  };
  // Each row starts where the row before it rested: pages 1, 0, 0, 1, 0, 1, 2 and 2.
  const Row rows[] = {
      {"a quick swipe to the left turns to the next page", 300, 60, 6, 10, 1, 1},
      {"a quick swipe to the right turns back", 60, 300, 6, 10, 1, 0},
      {"a slow drag of under half a page springs back", 300, 200, 10, 40, 300, 0},
      {"a quick short flick turns the page", 300, 200, 4, 10, 1, 1},
      {"a quick short flick back turns back", 200, 300, 4, 10, 1, 0},
      {"a slow drag of over half a page turns it", 350, 30, 10, 40, 300, 1},
      {"a quick swipe turns on to the last page", 300, 100, 4, 10, 1, 2},
      {"a swipe past the last page springs back", 300, 40, 6, 10, 1, 2},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    dragOnWindow(r.fromX, r.toX, r.steps, r.msPerStep, r.holdMs);
    expectRestsOn(pager, r.page, colours);
  }
  // None of the drags may count as a tap that hides the bars.
  EXPECT_FALSE(pager->isFullScreenPic()) << "a drag is no tap";

  // Deleting acts on the photo shown, and the page after the rebuild shows its photo.
  const QString shown = pager->scanArray()[2].photoAssetURL();
  ASSERT_TRUE(waitForRebuild(pager, [&] { ASSERT_TRUE(confirmDeletion(pager)); }));
  EXPECT_FALSE(PhotoLibrary::instance().assetForUrl(shown));
  EXPECT_EQ(albumNewestFirst().size(), 2);
  expectRestsOn(pager, 1, colours);
  dragOnWindow(60, 300, 6, 10);
  expectRestsOn(pager, 0, colours);

  // A saved edit of the page shown comes first and is shown.
  dragOnWindow(300, 60, 6, 10);
  expectRestsOn(pager, 1, colours);
  // The colour is read before saving, because the saved copy gets a new URL at page 0; withEdit
  // maps that URL to the same colour.
  const QColor edited = colours.value(pager->scanArray()[1].photoAssetURL());
  pager->editPhotoClick();
  ASSERT_TRUE(waitFor([&] {
    settle();
    return pager->editor() != nullptr;
  }));
  pager->editor()->rotate();
  ASSERT_TRUE(waitForRebuild(pager, [&] { pager->editor()->save(); }));
  QHash<QString, QColor> withEdit = colours;
  withEdit.insert(pager->scanArray()[0].photoAssetURL(), edited);
  expectRestsOn(pager, 0, withEdit);
}

TEST_F(PagerTest, TheWheelTheTouchpadAndTheArrowKeysComeToRestOnAPage) {
  QHash<QString, QColor> colours = fillColours(3);
  enum Kind { Notch, Touchpad, Key };
  struct Input {
    Kind kind;
    int dx, dy;  // notch or touchpad deltas; dx < 0 moves towards later pages
    Qt::Key key;
    int times;
  };
  struct Row {
    const char* name;
    std::vector<Input> inputs;
    int page;
  };
  // Touchpad updates carry w / 10 each, so seven add up to about 0.7 of a page and turn it, while
  // three, about 0.3, spring back.
  const int w = 395;  // about a page
  const std::vector<Row> rows = {
      {"seven horizontal notches stop at the last page", {{Notch, -120, 0, Qt::Key_unknown, 7}}, 2},
      {"one notch turns one page", {{Notch, -120, 0, Qt::Key_unknown, 1}}, 1},
      {"a notch back turns back", {{Notch, -120, 0, Qt::Key_unknown, 2}, {Notch, 120, 0, Qt::Key_unknown, 1}}, 1},
      {"a vertical wheel pages too", {{Notch, 0, -120, Qt::Key_unknown, 1}}, 1},
      {"a touchpad swipe of over half a page turns it", {{Touchpad, -w / 10, 0, Qt::Key_unknown, 7}}, 1},
      {"a touchpad swipe of under half a page springs back", {{Touchpad, -w / 10, 0, Qt::Key_unknown, 3}}, 0},
      {"twenty Right arrows stop at the last page", {{Key, 0, 0, Qt::Key_Right, 20}}, 2},
      {"Right, Right, Left", {{Key, 0, 0, Qt::Key_Right, 2}, {Key, 0, 0, Qt::Key_Left, 1}}, 1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    ScanPhotoAlbumVC* pager = openPager(albumNewestFirst(), 0);
    for (const Input& in : r.inputs) {
      // A touchpad swipe is framed by ScrollBegin and ScrollEnd events with no delta; its updates
      // carry both angle and pixel deltas.
      if (in.kind == Touchpad) wheelOnWindow({}, {}, Qt::ScrollBegin);
      for (int i = 0; i < in.times; ++i) {
        if (in.kind == Notch)
          wheelOnWindow({in.dx, in.dy});
        else if (in.kind == Touchpad)
          wheelOnWindow({in.dx, in.dy}, {in.dx, in.dy}, Qt::ScrollUpdate);
        else
          QTest::keyClick(win->windowHandle(), in.key);
        // Inputs are 20 ms apart on the fixture's clock.
        advance(20);
      }
      if (in.kind == Touchpad) wheelOnWindow({}, {}, Qt::ScrollEnd);
      advance(1000);
    }
    expectRestsOn(pager, r.page, colours);

    // The photo acted on is the one shown.
    const QString shown = pager->scanArray()[r.page].photoAssetURL();
    // Deleting the resting page checks the pager acts on the photo it shows.
    ASSERT_TRUE(waitForRebuild(pager, [&] { ASSERT_TRUE(confirmDeletion(pager)); }));
    EXPECT_FALSE(PhotoLibrary::instance().assetForUrl(shown));
    // A fresh album for the next row.
    nav->popToRootViewControllerAnimated(false);
    settle();
    // The album is emptied one photo at a time, each deletion finished before the next, and then
    // refilled with three new colours.
    for (const auto& m : albumNewestFirst()) {
      PhotoLibrary::instance().deleteAssets({m.photoAssetURL()}, nullptr);
      PhotoLibrary::instance().waitForWork();
    }
    colours = fillColours(3);
  }
}

// Ctrl and the wheel zoom the photo under the pointer, as in image viewers: every notch by the
// same factor, a fine wheel by its part of one, held between 1× and 3×; the page stays.
TEST_F(PagerTest, CtrlAndTheWheelZoomThePhotoAndNeverTurnThePage) {
  fill(3);
  struct Row {
    const char* name;
    std::vector<int> notches;  // up (positive) zooms in, down zooms out; one event each
  };
  const std::vector<Row> rows = {
      {"one notch up zooms in", {120}},
      {"two notches up zoom in twice as much", {120, 120}},
      {"a fine wheel zooms in by its part of a notch", {40, 40}},
      {"notches up stop at 3, and one down from there zooms out", {120, 120, 120, 120, 120, 120, 120, 120, -120}},
      {"notches down zoom back out", {120, 120, -120, -120}},
      {"notches down from a whole photo stay at 1", {-120, -120, -120}},
  };
  // `notch` is measured on the very first event of the first row and reused by every later row;
  // e.g. two fine steps of 40 give notch^(2/3).
  double notch = 0;  // the zoom of one notch, from the first row
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ScanPhotoAlbumVC* pager = openPager(albumNewestFirst(), 1);
    const int offset = pager->contentOffset();
    ScanPicArrayCell* cell = pager->cellForPage(1);
    ASSERT_TRUE(cell);
    const QPoint at(cell->width() * 6 / 10, cell->height() * 45 / 100);
    const QPointF inWindow = cell->mapTo(win.get(), QPointF(at));
    const QPointF under = pictureAt(cell, at);
    double expected = 1.0;
    for (int n : row.notches) {
      wheelOnWindow({0, n}, {}, Qt::NoScrollPhase, Qt::ControlModifier, inWindow);
      advance(20);
      if (notch == 0) {
        notch = cell->zoomScale();
        ASSERT_GT(notch, 1.05);
        ASSERT_LT(notch, 2.0);
      }
      // Clamped after each event, as the pager holds the zoom: in the row of eight notches up and
      // one down, the expected value reaches 3 and then drops to 3 / notch.
      expected = std::clamp(expected * std::pow(notch, n / 120.0), 1.0, 3.0);
    }
    advance(1000);
    EXPECT_NEAR(cell->zoomScale(), expected, 1e-9);
    EXPECT_EQ(pager->contentOffset(), offset);
    EXPECT_EQ(pager->currentPage(), 1);
    EXPECT_EQ(title(pager), "2/3");
    if (cell->zoomScale() > 1.0) {
      // The picture point under the pointer stays under it (up and down only once the picture is
      // taller than the page: till then it stays in the middle).
      EXPECT_NEAR(pictureAt(cell, at).x(), under.x(), 1.5);
      if (cell->scrollView()->verticalScrollBar()->maximum() > 0) EXPECT_NEAR(pictureAt(cell, at).y(), under.y(), 1.5);
    }
    nav->popToRootViewControllerAnimated(false);
    settle();
  }
}

TEST_F(PagerTest, APhotoKeepsItsShapeOnThePage) {
  // A square, a wide, a tall and a very tall photo.
  for (const QSize size : {QSize(750, 750), QSize(1048, 750), QSize(750, 1334), QSize(600, 1400)}) {
    SCOPED_TRACE(QString("%1x%2").arg(size.width()).arg(size.height()).toStdString());
    for (const auto& m : albumNewestFirst()) {
      PhotoLibrary::instance().deleteAssets({m.photoAssetURL()}, nullptr);
      PhotoLibrary::instance().waitForWork();
    }
    addPhoto(day(2022, 2, 2), Qt::green, PhotoBrowserVC::kAlbumTitle, size);
    ScanPhotoAlbumVC* pager = openPager(albumNewestFirst(), 0);
    const QImage shot = painted(pager);
    QRect area;
    for (int y = 0; y < shot.height(); ++y)
      for (int x = 0; x < shot.width(); ++x)
        if (near(shot.pixelColor(x, y), Qt::green)) area = area.united(QRect(x, y, 1, 1));
    ASSERT_FALSE(area.isEmpty());
    // The drawn width over height must match the photo's within 0.03.
    EXPECT_NEAR(double(area.width()) / area.height(), double(size.width()) / size.height(), 0.03);
    // As large as the page allows.
    ScanPicArrayCell* cell = pager->cellForPage(0);
    ASSERT_TRUE(cell);
    // The photo fills either the page's width to within 2 px or its height to within 101 px.
    EXPECT_TRUE(area.width() >= cell->scrollView()->width() - 2 || area.height() >= cell->scrollView()->height() - 101);
    nav->popToRootViewControllerAnimated(false);
    settle();
  }
}

TEST_F(PagerTest, APictureThatCannotBeReadShowsABrokenMarkAndSaysSoOnShareAndEdit) {
  const QString url = addPhoto(day(2022, 2, 2), Qt::green, PhotoBrowserVC::kAlbumTitle, QSize(60, 90));
  {
    // Overwrites the photo's file with plain text, so it cannot be decoded; the block closes the
    // file before the pager opens.
    QFile file(PhotoLibrary::instance().assetForUrl(url)->filePath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("this is no picture at all");
  }
  // WeChat is reported as installed, so sharing gets past the install alert and reaches the
  // unreadable picture.
  WeChatComponent::instance().setWXAppInstalled(true);
  ScanPhotoAlbumVC* pager = openPager(albumNewestFirst(), 0);
  const QImage shot = painted(pager);
  // The middle of the page shows a mark, not the bare background.
  const QRect middle(shot.width() / 2 - 40, shot.height() / 2 - 40, 80, 80);
  // More than two distinct colours in the central 80 by 80 box means something is drawn there.
  QSet<QRgb> seen;
  for (int y = middle.top(); y <= middle.bottom(); ++y)
    for (int x = middle.left(); x <= middle.right(); ++x) seen.insert(shot.pixel(x, y));
  EXPECT_GT(seen.size(), 2) << "the page is blank";

  struct Row {
    const char* name;
    std::function<void()> ask;
  };
  const Row rows[] = {
      {"share",
       [&] {
         pager->sharePhotoClick();
         settle();
         ASSERT_TRUE(alert());
         // Button 0 is the first share entry.
         alert()->pressButton(0);
       }},
      {"edit", [&] { pager->editPhotoClick(); }},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    r.ask();
    // Waits up to three seconds for the alert; the result is ignored, and the assert below checks
    // it.
    waitFor(
        [&] {
          settle();
          return alert() != nullptr;
        },
        3000);
    ASSERT_TRUE(alert());
    EXPECT_EQ(alert()->message(), QStringLiteral("无法打开这张照片"));
    // No editor opens for a picture that cannot be read.
    EXPECT_EQ(pager->editor(), nullptr);
    alert()->pressButton(0);
    settle();
  }
}

// Flicks that end on a still move, and swipes that catch a settle, as window events with their
// timestamps and the clock moving with them.
TEST_F(PagerTest, AStillLastMoveKeepsTheFlickAndASwipeDuringASettleCountsFromItsPage) {
  const QHash<QString, QColor> colours = fillColours(4);
  struct Move {
    int fromX, toX, steps;
    bool stillLastMove;  // one more move where the last one ended
    int thenMs;          // after the release, before the next move of the row
  };
  struct Row {
    const char* name;
    int startPage;
    std::vector<Move> moves;
    int page;
  };
  // A still last move must keep a flick's page turn, and a swipe that starts during a settle
  // counts from the page being settled on: from 0 toward 1, a second swipe left ends on 2; from 1
  // toward 2, a swipe right ends on 1.
  const std::vector<Row> rows = {
      {"a flick whose last move is still turns the page", 0, {{300, 200, 4, true, 0}}, 1},
      {"a flick back whose last move is still turns back", 1, {{200, 300, 4, true, 0}}, 0},
      {"a swipe during a settle turns on from the page being settled on",
       0,
       {{300, 200, 4, false, PagingScrollView::kFrameMs}, {360, 10, 5, false, 0}},
       2},
      {"a swipe back during a settle turns back to the page before the one being settled on",
       1,
       {{300, 200, 4, false, PagingScrollView::kFrameMs}, {10, 360, 5, false, 0}},
       1},
  };
  constexpr int kStepMs = 10;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    ScanPhotoAlbumVC* pager = openPager(albumNewestFirst(), r.startPage);
    QWindow* w = win->windowHandle();
    const int y = win->height() / 2;
    for (const Move& m : r.moves) {
      QTest::mousePress(w, Qt::LeftButton, {}, QPoint(m.fromX, y));
      // `stillLastMove` adds one extra step, and std::min keeps it at `toX`, so the final move has
      // no motion.
      for (int i = 1; i <= m.steps + (m.stillLastMove ? 1 : 0); ++i) {
        // Advancing the clock along with the events' delays keeps timestamps and the fixture's
        // time in step.
        advance(kStepMs);
        QTest::mouseMove(w, QPoint(m.fromX + (m.toX - m.fromX) * std::min(i, m.steps) / m.steps, y), kStepMs);
      }
      // The release comes 1 ms after the last move.
      advance(1);
      QTest::mouseRelease(w, Qt::LeftButton, {}, QPoint(m.toX, y), 1);
      advance(m.thenMs);
    }
    advance(1000);
    expectRestsOn(pager, r.page, colours);
    nav->popToRootViewControllerAnimated(false);
    settle();
  }
}
