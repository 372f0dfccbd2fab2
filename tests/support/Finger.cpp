#include "support/Finger.h"

#include "support/TestTime.h"

#include <QScroller>
#include <QTest>
#include <QWidget>
#include <QWindow>

namespace {
QWindow* windowOf(QWidget* target) { return target->window()->windowHandle(); }
QPoint inWindow(QWidget* target, QPoint at) { return target->mapTo(target->window(), at); }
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
  QTest::qWait(250);  // a resting finger: the content does not glide on after the lift
  QTest::mouseMove(window, b);
  QTest::mouseRelease(window, Qt::LeftButton, {}, b);
  waitForRest();
}

bool Finger::waitForRest(int timeoutMs) {
  return QTest::qWaitFor([] { return QScroller::activeScrollers().isEmpty(); }, TestTime::limitMs(timeoutMs));
}
