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
