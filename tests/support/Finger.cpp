#include "support/Finger.h"

#include "support/TestTime.h"

#include <QApplication>
#include <QScroller>
#include <QTest>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>
#include <QtTest/qtestspontaneevent.h>

namespace {
QWindow* windowOf(QWidget* target) { return target->window()->windowHandle(); }
QPoint inWindow(QWidget* target, QPoint at) { return target->mapTo(target->window(), at); }

// The scroller a drag on `target` moves, if any: that of the nearest widget from it up.
QScroller* scrollerUnder(QWidget* target) {
  for (QWidget* w = target; w; w = w->parentWidget())
    if (QScroller::hasScroller(w)) return QScroller::scroller(w);
  return nullptr;
}

// Counts the scroll steps a scroller hands its widget.
class ScrollSteps : public QObject {
public:
  int seen = 0;
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Scroll) ++seen;
    return false;
  }
};
}  // namespace

void Finger::tap(QWidget* target, QPoint at) {
  QTest::mouseClick(windowOf(target), Qt::LeftButton, {}, inWindow(target, at));
  QTest::qWait(50);
}

void Finger::tap(QWidget* target) { tap(target, target->rect().center()); }

void Finger::drag(QWidget* target, QPoint from, QPoint to) {
  QWindow* window = windowOf(target);
  const QPoint a = inWindow(target, from), b = inWindow(target, to);
  QTest::mousePress(window, Qt::LeftButton, {}, a);
  constexpr int kSteps = 16;
  for (int i = 1; i <= kSteps; ++i) QTest::mouseMove(window, a + (b - a) * i / kSteps, 20);
  // A scroller moves the content on its own frame timer, not on the moves: before the finger
  // rests and lifts, the content has followed it, even when this thread has had no time since.
  QScroller* scroller = scrollerUnder(target);
  if (scroller && scroller->state() == QScroller::Dragging) {
    ScrollSteps steps;
    QWidget* list = static_cast<QWidget*>(scroller->target());
    list->installEventFilter(&steps);
    QTest::qWaitFor([&] { return steps.seen > 0; }, TestTime::limitMs(1000));
    list->removeEventFilter(&steps);
  }
  QTest::qWait(250);  // a resting finger: the content does not glide on after the lift
  QTest::mouseMove(window, b);
  QTest::mouseRelease(window, Qt::LeftButton, {}, b);
  waitForRest();
}

void Finger::wheel(QWindow* window, QPointF at, QPoint angle, QPoint pixels, Qt::ScrollPhase phase,
                   Qt::KeyboardModifiers modifiers) {
  static ulong timestamp = 1;
  timestamp += 20;
  QWheelEvent e(at, window->mapToGlobal(at), pixels, angle, Qt::NoButton, modifiers, phase, false);
  e.setTimestamp(timestamp);
  // As QTest sends its own: sendEvent() would mark it as made by the program, and such a wheel
  // event stays with the widget under the pointer instead of going on to its parents.
  QSpontaneKeyEvent::setSpontaneous(&e);
  qApp->notify(window, &e);
}

bool Finger::waitForRest(int timeoutMs) {
  return QTest::qWaitFor([] { return QScroller::activeScrollers().isEmpty(); }, TestTime::limitMs(timeoutMs));
}
