/*
 * Checks ZubActionSheet, a panel of title buttons over a cancel button, shown over a cover in a
 * key window. The delegate hears presses through an actionSheet(ZubActionSheet*, int) slot. The
 * tests check the row layout by button tag, that a press is reported once and closes the sheet,
 * and that a cover tap closes it silently. They also cover a delegate without the slot, and the
 * eased slide timing and translucent painting. Closing ends in deferred deletion, so tests flush
 * DeferredDelete before checking that the sheet is gone.
 */
#include "common/ZubActionSheet.h"

#include "platform/ui/Window.h"
#include "support/AppTestFixture.h"

#include <QPointer>
#include <QTest>

#include <memory>

namespace {
// Hears the presses as a delegate does.
class Listener : public QObject {
  Q_OBJECT
public:
  // The index of every reported press, in the order the presses arrive.
  QList<int> pressed;
public slots:
  void actionSheet(ZubActionSheet*, int index) { pressed << index; }
};

class ZubActionSheetTest : public AppTestFixture {
protected:
  void SetUp() override {
    win = std::make_unique<platform::Window>();
    win->makeKeyAndVisible();
  }
  std::unique_ptr<platform::Window> win;
};
}  // namespace

TEST_F(ZubActionSheetTest, ThePanelHoldsOneRowPerTitleAndTheCancelButtonBelowAGap) {
  struct Row {
    QStringList titles;
    int height;
    QList<int> tops;  // by tag 1, 2, …
    int cancelTop;
  };
  // Rows are 46 high, the cancel button sits 8 below the last row, and height = n × 46 + 8 + 46.
  // Two titles give 146 with cancel at 100; none gives 54 with cancel at 8.
  const Row rows[] = {{{"一", "二"}, 146, {0, 46}, 100},
                      {{}, 54, {}, 8},
                      {{"一", QString(), "三"}, 100, {0}, 54}};  // the titles end at the first missing one
  for (const Row& r : rows) {
    Listener listener;
    ZubActionSheet* sheet = ZubActionSheet::initWithDelegate(&listener, "取消", r.titles);
    ASSERT_TRUE(sheet);
    sheet->show();
    advance(ZubActionSheet::kShowMs);
    EXPECT_EQ(sheet->sheetView()->height(), r.height);
    // Once shown, the panel's bottom meets the bottom of the window.
    EXPECT_EQ(sheet->sheetView()->y(), platform::Window::kHeight - r.height);
    EXPECT_EQ(sheet->button(0)->y(), r.cancelTop);
    EXPECT_EQ(sheet->button(0)->text(), "取消");
    for (int tag = 1; tag <= r.tops.size(); ++tag) {
      ASSERT_TRUE(sheet->button(tag));
      EXPECT_EQ(sheet->button(tag)->y(), r.tops[tag - 1]);
      EXPECT_EQ(sheet->button(tag)->width(), platform::Window::kWidth);
    }
    EXPECT_FALSE(sheet->button(int(r.tops.size()) + 1));
    // The sheet is closed without a press, so the next row starts with no sheet open.
    sheet->coverClick();
    advance(ZubActionSheet::kCloseMs);
  }
}

TEST_F(ZubActionSheetTest, APressReportsItsIndexAndClosesACoverTapClosesSilently) {
  Listener listener;
  QPointer<ZubActionSheet> sheet = ZubActionSheet::initWithDelegate(&listener, "取消", {"一", "二"});
  sheet->show();
  QPointer<QWidget> panel = sheet->sheetView();
  QTest::mouseClick(sheet->button(2), Qt::LeftButton);
  EXPECT_EQ(listener.pressed, QList<int>({2}));
  // The press comes while the sheet is closing, so the listener still holds only the first index.
  QTest::mouseClick(sheet->button(1), Qt::LeftButton);  // closing: a second press is not reported
  EXPECT_EQ(listener.pressed, QList<int>({2}));
  advance(ZubActionSheet::kCloseMs);
  settle();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(sheet.isNull());
  // The panel goes with the sheet once the deferred deletions run.
  EXPECT_TRUE(panel.isNull());

  QPointer<ZubActionSheet> second = ZubActionSheet::initWithDelegate(&listener, "取消", {"一"});
  second->show();
  // A click on the sheet itself, away from the panel, is a cover tap.
  QTest::mouseClick(second, Qt::LeftButton, {}, QPoint(10, 10));
  advance(ZubActionSheet::kCloseMs);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(second.isNull());
  EXPECT_EQ(listener.pressed, QList<int>({2}));
}

TEST_F(ZubActionSheetTest, ASheetNobodyListensToStaysOpenOnAPress) {
  QObject deaf;
  // A plain QObject has no actionSheet slot, so the press goes unheard and the sheet neither
  // closes nor is deleted.
  QPointer<ZubActionSheet> sheet = ZubActionSheet::initWithDelegate(&deaf, "取消", {"一"});
  sheet->show();
  QTest::mouseClick(sheet->button(1), Qt::LeftButton);
  advance(ZubActionSheet::kCloseMs);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_FALSE(sheet.isNull());
  EXPECT_TRUE(sheet->isVisible());
  EXPECT_EQ(ZubActionSheet::createImageWithColor(QColor(242, 242, 242)).pixel(0, 0), qRgb(242, 242, 242));
}


// The panel slides up from below the window over 0.3 s and back down over 0.2 s, eased, while
// the cover darkens and clears; the whole panel, its white buttons too, is painted at 0.9.
TEST_F(ZubActionSheetTest, ThePanelSlidesInAndOutAndIsPaintedAtNineTenths) {
  Listener listener;
  ZubActionSheet* sheet = ZubActionSheet::initWithDelegate(&listener, "取消", {"保存", "删除"});
  ASSERT_TRUE(sheet);
  QWidget* panel = sheet->sheetView();
  const int H = platform::Window::kHeight, up = H - panel->height();
  sheet->show();
  // At the start of the show the panel sits just below the window.
  advance(0);
  EXPECT_EQ(panel->y(), H);
  QList<int> ys;
  // Samples taken every 50 ms before the 300 ms end must rise steadily and never reach the final
  // position.
  for (int t = 50; t < ZubActionSheet::kShowMs; t += 50) {
    advance(50);
    ys << panel->y();
  }
  for (int i = 0; i < ys.size(); ++i) {
    EXPECT_LT(ys[i], i == 0 ? H : ys[i - 1]);
    EXPECT_GT(ys[i], up);
  }
  EXPECT_LT(H - ys.first(), (H - up) / 6);  // eased: less than a linear sixth after a sixth of the time
  advance(50);
  EXPECT_EQ(panel->y(), up);

  const QImage painted = win->grab().toImage();
  // 120 px right of the button's centre, still inside the button, mapped into window coordinates
  // for the grab.
  const QPoint inButton = sheet->button(1)->mapTo(win.get(), sheet->button(1)->rect().center() + QPoint(120, 0));
  const QColor c = painted.pixelColor(inButton);
  EXPECT_LT(c.red(), 253);  // not the opaque white of a button
  EXPECT_GT(c.red(), 225);  // but nearly

  // The sheet deletes itself, so a QPointer is used to see when it is gone.
  QPointer<ZubActionSheet> guard(sheet);
  sheet->coverClick();
  advance(100);
  // Halfway through the 200 ms close, the panel is between its open place and the bottom, and the
  // sheet still exists.
  EXPECT_GT(panel->y(), up);
  EXPECT_LT(panel->y(), H);
  EXPECT_FALSE(guard.isNull());
  advance(100);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(guard.isNull());
}

#include "ZubActionSheetTest.moc"
