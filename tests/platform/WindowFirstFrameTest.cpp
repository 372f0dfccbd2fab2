#include "platform/ui/Window.h"
#include "support/AppTestFixture.h"

#include <QApplication>
#include <QPainter>

using namespace platform;

namespace {
// A child that notes, at its own paint, what ran before it.
class PaintProbe : public QWidget {
public:
  PaintProbe(QWidget* parent, QStringList& log) : QWidget(parent), m_log(log) { resize(50, 50); }

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter(this).fillRect(rect(), Qt::red);
    m_log << "child painted";
  }

private:
  QStringList& m_log;
};
}  // namespace

// Work held for the first frame runs after the whole frame (the window and its children), once,
// in the order it was asked for; what is asked later runs on the next turn of the queue.
TEST_F(AppTestFixture, WorkHeldForTheFirstFrameRunsOnceAfterIt) {
  QStringList log;
  Window w;
  new PaintProbe(&w, log);
  w.afterFirstFrame([&] { log << "first"; });
  w.afterFirstFrame([&] { log << "second"; });
  settle();
  EXPECT_TRUE(log.isEmpty()) << "nothing runs before the window is shown";
  w.makeKeyAndVisible();
  settle();
  ASSERT_TRUE(w.hasPaintedFirstFrame());
  EXPECT_EQ(log, QStringList({"child painted", "first", "second"}));

  log.clear();
  w.afterFirstFrame([&] { log << "late"; });
  EXPECT_TRUE(log.isEmpty()) << "never inside the call";
  settle();
  EXPECT_EQ(log, QStringList({"late"}));
  w.update();
  settle();
  EXPECT_EQ(log, QStringList({"late", "child painted"})) << "later frames run nothing again";
}

// A screen with an opaque picture over all of the window leaves nothing of the window itself to
// paint: the frame still counts, at once, not after the wait.
TEST_F(AppTestFixture, AFrameCoveredWhollyByAnOpaqueScreenCountsAsTheFirstFrame) {
  QStringList log;
  Window w;
  auto* cover = new PaintProbe(&w, log);
  cover->setAttribute(Qt::WA_OpaquePaintEvent);
  cover->setGeometry(w.rect());
  w.afterFirstFrame([&] { log << "after"; });
  w.makeKeyAndVisible();
  settle();
  ASSERT_TRUE(w.hasPaintedFirstFrame());
  EXPECT_EQ(log, QStringList({"child painted", "after"}));
}

// A window that is never painted (hidden, minimised) does not hold the work for ever; work bound
// to an object that died is dropped.
TEST_F(AppTestFixture, WorkHeldForAFrameThatNeverComesRunsAfterTheWait) {
  QStringList log;
  Window w;  // never shown
  auto* owner = new QObject;
  w.afterFirstFrame([&] { log << "kept"; });
  w.afterFirstFrame([&] { log << "owner's"; }, owner);
  delete owner;
  advance(Window::kFirstFrameWaitMs - 1);
  EXPECT_TRUE(log.isEmpty());
  advance(1);
  EXPECT_EQ(log, QStringList({"kept"}));
  advance(Window::kFirstFrameWaitMs * 3);
  EXPECT_EQ(log, QStringList({"kept"}));
}
