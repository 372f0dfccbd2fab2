/*
 * Runs HomeCarouselView on its model inside AppTestFixture, feeding real mouse events and
 * advancing the fixture's clock so the pager's settle and the model's snap animations play. The
 * model is created first, handed to the view and then reparented to it. Layers are looked up by
 * tag 10·set + layer number. sceneLightChange emissions are collected in `modes`. SetUp loads no
 * catalogue, so each test starts with only the five built-in pages unless it loads one itself.
 */
#include "platform/foundation/UserDefaults.h"
#include "scenes/DownLoadSceneMgr.h"
#include "scenes/HomeCarouselModel.h"
#include "scenes/HomeCarouselView.h"
#include "scenes/HomePageControl.h"
#include "scenes/HomeScenePager.h"
#include "scenes/SceneLayerView.h"
#include "scenes/SceneManager.h"
#include "support/AppTestFixture.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>

namespace {

class HomeCarouselViewTest : public AppTestFixture {
protected:
  void SetUp() override {
    platform::UserDefaults::standard().setString("uid", "42");
    DownLoadSceneMgr::shareInstance().createDownLoadListTable();
    model = new HomeCarouselModel(SceneManager::shareInstance(), DownLoadSceneMgr::shareInstance(), 375, 667);
    view = std::make_unique<HomeCarouselView>(model);
    // Once parented to the view, the model is destroyed with it; the raw pointer stays valid only
    // as long as `view` lives.
    model->setParent(view.get());
    QObject::connect(model, &HomeCarouselModel::sceneLightChange, [this](int m, int i) { modes.append({m, i}); });
    view->resize(375, 667);
    view->show();
    model->loadSceneCounts();
    advance(0);
  }

  HomeScenePager* pager() { return view->lightCollectionView(); }
  // Tag 10·set + k names layer k of set 1 or set 5; the tests use 11 to 21 and 51 to 61.
  int layerX(int tag) { return view->layerWithTag(tag)->x(); }

  // Presses at the first point, moves through the others `stepMs` apart, releases at the last
  // `holdMs` later. The events carry the clock's time, as the window system's carry theirs.
  void drag(const QList<QPoint>& points, int stepMs = 0, int holdMs = 0) {
    // Every event of the gesture goes to the widget under the first point, even after the finger
    // moves off it, with positions mapped to it from view coordinates.
    QWidget* target = view->childAt(points.first());
    ASSERT_TRUE(target);
    auto send = [&](QEvent::Type type, QPoint p, Qt::MouseButton button, Qt::MouseButtons buttons) {
      const QPoint local = target->mapFrom(view.get(), p);
      QMouseEvent event(type, local, view->mapToGlobal(p), button, buttons, Qt::NoModifier);
      // Timestamps come from the clock that advance moves, so stepMs and holdMs decide the speed
      // the pager measures.
      event.setTimestamp(quint64(platform::Scheduler::instance().nowMs()));
      QApplication::sendEvent(target, &event);
    };
    send(QEvent::MouseButtonPress, points.first(), Qt::LeftButton, Qt::LeftButton);
    for (const QPoint& p : points.mid(1)) {
      advance(stepMs);
      send(QEvent::MouseMove, p, Qt::NoButton, Qt::LeftButton);
    }
    advance(holdMs);
    send(QEvent::MouseButtonRelease, points.last(), Qt::LeftButton, Qt::NoButton);
  }

  std::unique_ptr<HomeCarouselView> view;
  HomeCarouselModel* model = nullptr;
  QList<std::pair<int, int>> modes;
};

// Qt keeps sibling widgets in the children list in stacking order, so a larger index is drawn
// above a smaller one.
int stackIndex(QWidget* w) { return w->parentWidget()->children().indexOf(w); }

}  // namespace

TEST_F(HomeCarouselViewTest, ShowsScene1WithTheNextPiecesWaitingAtTheSides) {
  for (int tag : {11, 21, 51, 61}) ASSERT_TRUE(view->layerWithTag(tag)) << tag;
  EXPECT_EQ(pager()->pageCount(), 5);
  EXPECT_EQ(pager()->objectName(), "lightCollectionView");
  EXPECT_EQ(pager()->cellForPage(0)->objectName(), "EmptyCollectionViewCell_ID");
  // Set 5 stands whole at 0 while set 1's pieces wait off screen at ±375.
  EXPECT_EQ(layerX(54), 0);
  EXPECT_EQ(layerX(14), -375);
  EXPECT_EQ(layerX(18), 375);
  EXPECT_EQ(view->tipLabel()->text(), "拍照光源");
  EXPECT_EQ(view->pageControl()->objectName(), "pageControl");
  EXPECT_TRUE(modes.isEmpty());  // the first command is the home screen's to send
}

TEST_F(HomeCarouselViewTest, ADragPastHalfAPageSettlesOnTheNextSceneAndLightsIt) {
  QWidget* cell = pager()->cellForPage(1);
  drag({{300, 300}, {250, 300}, {150, 300}}, 0);
  // Mid-drag: page 1's pieces came 150 points in from the sides.
  EXPECT_EQ(layerX(54), -375 + 150);
  EXPECT_EQ(layerX(58), 375 - 150);
  // While dragging, set 5 is stacked above set 1, the pager above set 5's last layer, and the name
  // label above the pager.
  EXPECT_GT(stackIndex(view->layerWithTag(51)), stackIndex(view->layerWithTag(21)));
  EXPECT_GT(stackIndex(pager()), stackIndex(view->layerWithTag(61)));
  EXPECT_GT(stackIndex(view->nameLabel()), stackIndex(pager()));
  EXPECT_TRUE(modes.isEmpty());

  // A new press continues another 50 points. 200 points is more than half of 375, so on release
  // the pager settles on page 1, mode 2 is sent once, and the pieces snap to 0 within kSnapMs.
  drag({{150, 300}, {100, 300}});  // the finger goes on to 200 points in all
  EXPECT_TRUE(pager()->isSettling());
  advance(HomeScenePager::kSettleMs + 50);
  EXPECT_EQ(pager()->contentOffset(), 375);
  EXPECT_EQ(cell->x(), 0);
  EXPECT_EQ(modes, (QList<std::pair<int, int>>{{2, 100}}));
  advance(HomeCarouselModel::kSnapMs + 50);
  for (int tag = 54; tag <= 61; ++tag) EXPECT_EQ(layerX(tag), 0) << tag;
  EXPECT_EQ(view->nameLabel()->text(), SceneManager::shareInstance().getRGBWithsceneName("scene2", "cnname", "scenename"));
  EXPECT_EQ(view->pageControl()->numberOfPages(), 5);
  EXPECT_EQ(view->pageControl()->currentPage(), 1);
}

TEST_F(HomeCarouselViewTest, ACatalogueArrivingWhileThePageSettlesDoesNotStopIt) {
  drag({{300, 300}, {250, 300}, {100, 300}}, 0);
  ASSERT_TRUE(pager()->isSettling());
  advance(HomeScenePager::kSettleMs / 3);
  model->applyCatalogue({});  // the home screen's catalogue reply, landing mid-settle
  // The reload must not cancel the settle, which still ends on page 1 with a single mode command.
  advance(HomeScenePager::kSettleMs);
  EXPECT_FALSE(pager()->isSettling());
  EXPECT_EQ(pager()->contentOffset(), 375);
  EXPECT_EQ(modes, (QList<std::pair<int, int>>{{2, 100}}));
}

TEST_F(HomeCarouselViewTest, AShortDragFallsBackAndAFlickTurnsThePage) {
  // Each drag here moves at most 60 points, far less than half a page. With no time between moves
  // the first falls back to page 0 and sends mode 1 again; 60 points in 20 ms turns the page.
  drag({{300, 300}, {280, 300}, {260, 300}});
  advance(HomeScenePager::kSettleMs + 50);
  EXPECT_EQ(pager()->contentOffset(), 0);
  EXPECT_EQ(modes, (QList<std::pair<int, int>>{{1, 100}}));  // resting where it began re-sends

  modes.clear();
  drag({{300, 300}, {280, 300}, {240, 300}}, 10);  // 60 points in 20 ms
  advance(HomeScenePager::kSettleMs + 50);
  EXPECT_EQ(pager()->contentOffset(), 375);
  EXPECT_EQ(modes, (QList<std::pair<int, int>>{{2, 100}}));

  // The same quick move, then a pause before lifting: no flick.
  modes.clear();
  drag({{300, 300}, {280, 300}, {240, 300}}, 10, 150);
  advance(HomeScenePager::kSettleMs + 50);
  EXPECT_EQ(pager()->contentOffset(), 375);
  EXPECT_EQ(modes, (QList<std::pair<int, int>>{{2, 100}}));
}

TEST_F(HomeCarouselViewTest, OneDragTurnsAtMostOnePageAndStopsAtTheEnds) {
  // A 365-point drag turns only one page, however far the finger goes: two of them reach offset
  // 750, and four more stop at page 4, the last of five.
  drag({{370, 300}, {300, 300}, {100, 300}, {5, 300}});
  advance(HomeScenePager::kSettleMs + 50);
  drag({{370, 300}, {300, 300}, {100, 300}, {5, 300}});
  advance(HomeScenePager::kSettleMs + 50);
  EXPECT_EQ(pager()->contentOffset(), 2 * 375);
  for (int i = 0; i < 4; ++i) {
    drag({{370, 300}, {200, 300}, {10, 300}});
    advance(HomeScenePager::kSettleMs + 50);
  }
  EXPECT_EQ(pager()->contentOffset(), 4 * 375);
  EXPECT_EQ(modes.last(), std::make_pair(5, 100));
  modes.clear();
  // A rightward drag from page 4 goes back one page and sends mode 4.
  drag({{10, 300}, {100, 300}, {370, 300}}, 5);
  advance(HomeScenePager::kSettleMs + 50);
  EXPECT_EQ(pager()->contentOffset(), 3 * 375);
  EXPECT_EQ(modes, (QList<std::pair<int, int>>{{4, 100}}));
}

TEST_F(HomeCarouselViewTest, PagesWithTheirOwnControlsStillPageWhenDragged) {
  int clicks = 0;
  // The factory gives each cell it builds a button covering the point (150, 300) used below.
  pager()->setCellFactory([&clicks](int, QWidget* parent) {
    auto* cell = new QWidget(parent);
    cell->setObjectName("HomeLightTypeCell");
    auto* button = new QPushButton("下载", cell);
    button->setGeometry(100, 200, 175, 175);
    QObject::connect(button, &QPushButton::clicked, [&clicks] { ++clicks; });
    return cell;
  });
  // One offered scene makes six pages. setContentOffset with false jumps to page 5 without a
  // settle, and the button must then be the widget under the finger.
  model->applyCatalogue({QVariantMap{{"lightStr", "雪山清晨"}}});
  advance(0);
  ASSERT_EQ(pager()->pageCount(), 6);
  pager()->setContentOffset(5 * 375, false);
  ASSERT_TRUE(qobject_cast<QPushButton*>(view->childAt(QPoint(150, 300))));

  QList<int> shown;
  QObject::connect(pager(), &HomeScenePager::cellWillDisplay, [&](int page, QWidget* cell) {
    EXPECT_EQ(cell, pager()->cellForPage(page));
    shown.append(page);
  });
  // Press and release at one point is a tap and reaches the button. The later 200-point drag that
  // starts on the button must page back to 4 without a click, announcing page 4's cell once.
  drag({{150, 300}, {150, 300}});  // a tap
  EXPECT_EQ(clicks, 1);
  drag({{150, 300}, {200, 300}, {350, 300}});
  advance(HomeScenePager::kSettleMs + 50);
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(pager()->contentOffset(), 4 * 375);
  EXPECT_EQ(shown, QList<int>{4});
  EXPECT_EQ(modes, (QList<std::pair<int, int>>{{5, 100}}));
}

TEST_F(HomeCarouselViewTest, ATapWhileAPageSettlesStillRestsOnAPageAndLightsItOnce) {
  // Taps at several points of the settle from page 0 towards page 1.
  for (int tapAfterMs : {0, 16, 48, 96, 160, 240, 290}) {
    // The tap lands at moments spread across the settle, from its start to near its end. Each time
    // the pager must finish on a whole page, 0 or 1, and send exactly one command for that page.
    SCOPED_TRACE(tapAfterMs);
    pager()->setContentOffset(0, false);
    advance(0);
    modes.clear();
    drag({{300, 300}, {250, 300}, {150, 300}});
    ASSERT_TRUE(pager()->isSettling());
    advance(tapAfterMs);
    drag({{200, 300}, {203, 300}});  // less than the drag threshold: a tap
    advance(HomeScenePager::kSettleMs + HomeCarouselModel::kSnapMs + 50);
    EXPECT_FALSE(pager()->isSettling());
    const double offset = pager()->contentOffset();
    const int page = int(offset / 375);
    EXPECT_EQ(offset, page * 375.0);
    ASSERT_TRUE(page == 0 || page == 1) << page;
    EXPECT_EQ(modes, (QList<std::pair<int, int>>{{page + 1, 100}}));
    // The resting scene stands whole and opaque under fully drawn texts.
    const int set = page % 2 ? 5 : 1;
    for (int k = 1; k <= HomeCarouselModel::kLayerCount; ++k) EXPECT_EQ(layerX(10 * set + k), 0) << k;
    for (int k = 1; k <= 3; ++k) EXPECT_EQ(view->layerWithTag(10 * set + k)->alpha(), 1.0) << k;
    EXPECT_EQ(view->nameLabel()->palette().color(QPalette::WindowText).alphaF(), 1.0);
    EXPECT_EQ(view->pageControl()->currentPage(), page);
  }
}

// A downloadable scene's tip from the catalogue can wrap: its label takes every line below the
// first, under the bar's bottom, and the name moves down under it.
TEST_F(HomeCarouselViewTest, AWrappingCatalogueTipIsShownWholeBelowTheBar) {
  // An offered row with a long tip and no scene name. With nothing downloaded, the reply makes it
  // the first page after the built-ins, page kBuiltInPages.
  ASSERT_TRUE(DownLoadSceneMgr::shareInstance().insertDownLoadList({{"light_name", "雪山清晨"},
                                                                    {"light_source", "适合夜晚人像拍摄的暖光"},
                                                                    {"source_color", "10-20-30"},
                                                                    {"index_color", "40-50-60"},
                                                                    {"light_code", "0A0B"}},
                                                                   "", "0"));
  model->applyCatalogue(DownLoadSceneMgr::shareInstance().returnAllUnDownloadSceneVia("isDownload", "0"));
  model->changedLabelsWithScene(HomeCarouselModel::kBuiltInPages, 1.0);  // nothing downloaded yet
  advance(0);
  QLabel* tip = view->tipLabel();
  ASSERT_EQ(tip->text(), "适合夜晚人像拍摄的暖光");
  // The height the tip needs is found by word-wrapping it at the label's own width; more than one
  // line's height shows that it wraps.
  const int needed = tip->fontMetrics().boundingRect(QRect(0, 0, tip->width(), 10000), Qt::TextWordWrap, tip->text()).height();
  ASSERT_GT(needed, tip->fontMetrics().height());  // two lines at least
  EXPECT_GE(tip->height(), needed);
  EXPECT_GE(tip->y(), 64);  // below the bar, status band included
  EXPECT_GE(view->nameLabel()->y(), tip->y() + tip->height());

  // Back on a built-in scene the tip is one line again, in its usual place.
  model->changedLabelsWithScene(0, 1.0);
  advance(0);
  EXPECT_LT(tip->height(), needed);
}

// A catalogue of thousands of scenes has as many pages, yet only the page in view and its
// neighbours have a cell, wherever the strip is; a drag still pages from there.
TEST_F(HomeCarouselViewTest, OnlyThePagesNearTheOneInViewHaveCells) {
  // `made` counts only cells built by this factory. cells() flushes deferred deletes first, so
  // cells that were already released are not counted.
  int made = 0;
  pager()->setCellFactory([&made](int page, QWidget* parent) {
    ++made;
    auto* cell = new QLabel(QString("第%1页").arg(page), parent);
    cell->setObjectName("HomeLightTypeCell");
    return cell;
  });
  QList<QVariantMap> offered;
  // The 3000 offered scenes plus the five built-ins give 3005 pages.
  for (int i = 0; i < 3000; ++i) offered.append({{"lightStr", QString("场景%1").arg(i)}});
  model->applyCatalogue(offered);
  advance(0);
  auto cells = [this] {
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return pager()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly).size();
  };
  ASSERT_EQ(pager()->pageCount(), 3005);
  EXPECT_LE(cells(), 4);
  EXPECT_EQ(made, 0);  // the offered pages are far from page 0

  // Jumping to page 2000 must build that page's cell with the factory, drop page 0's cell and keep
  // at most four cells alive.
  pager()->setContentOffset(2000 * 375, false);
  EXPECT_LE(cells(), 4);
  ASSERT_TRUE(qobject_cast<QLabel*>(pager()->cellForPage(2000)));
  EXPECT_EQ(qobject_cast<QLabel*>(pager()->cellForPage(2000))->text(), "第2000页");
  EXPECT_FALSE(pager()->cellForPage(0));
  EXPECT_LE(made, 4);

  // A 250-point leftward drag turns to page 2001, whose cell fills the pager from (0, 0), the same
  // place a page 1 cell takes when it rests.
  drag({{300, 300}, {250, 300}, {150, 300}, {50, 300}});
  advance(HomeScenePager::kSettleMs + 50);
  EXPECT_EQ(pager()->contentOffset(), 2001 * 375);
  ASSERT_TRUE(pager()->cellForPage(2001));
  EXPECT_EQ(pager()->cellForPage(2001)->geometry(), QRect(0, 0, 375, 667));
  EXPECT_LE(cells(), 4);
}
