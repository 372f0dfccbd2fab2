/*
 * Exercises the shared scheduler singleton, whose one-shot, repeating and posted tasks run on
 * virtual time that each test moves forward with advance. The tests check the order of tasks due
 * at the same time, cancelling a repeating timer from inside its own task, dropping tasks whose
 * context object is destroyed, and measuring a nested timer from the virtual now at which it was
 * set.
 */
#include "platform/foundation/Scheduler.h"

#include <QObject>

#include <gtest/gtest.h>

#include <memory>

using platform::Scheduler;

TEST(Scheduler, OneShotsFireInDueOrderOnVirtualTime) {
  auto& s = Scheduler::instance();
  QStringList order;
  s.after(300, [&] { order << "c"; });
  s.after(100, [&] { order << "a"; });
  s.after(100, [&] { order << "b"; });  // same due time: scheduling order kept
  // At 99 ms nothing is due yet; the next 1 ms brings the clock to 100, where "a" and "b" both
  // fire.
  s.advance(99);
  EXPECT_TRUE(order.isEmpty());
  s.advance(1);
  EXPECT_EQ(order, QStringList({"a", "b"}));
  s.advance(1000);
  EXPECT_EQ(order, QStringList({"a", "b", "c"}));
  EXPECT_EQ(s.pendingCount(), 0);
}

TEST(Scheduler, RepeatingTimerTicksUntilCancelledEvenFromItsOwnTask) {
  auto& s = Scheduler::instance();
  int ticks = 0;
  Scheduler::TimerId id = 0;
  // The task captures id by reference and id is assigned before any tick runs, so the third tick
  // cancels its own timer; without that, 10000 ms would give ten ticks.
  id = s.every(1000, [&] {
    if (++ticks == 3) s.cancel(id);
  });
  s.advance(10000);
  EXPECT_EQ(ticks, 3);
  EXPECT_FALSE(s.isPending(id));
}

TEST(Scheduler, TaskOfADestroyedContextNeverRuns) {
  auto& s = Scheduler::instance();
  bool ran = false;
  auto ctx = std::make_unique<QObject>();
  s.after(500, [&] { ran = true; }, ctx.get());
  s.post([&] { ran = true; }, ctx.get());
  // The context is destroyed before any time passes, so neither the timer nor the posted task may
  // run.
  ctx.reset();
  s.advance(1000);
  EXPECT_FALSE(ran);
}

TEST(Scheduler, PostedTasksRunAfterTheCurrentOneAndBeforeLaterTimers) {
  auto& s = Scheduler::instance();
  QStringList order;
  s.after(10, [&] {
    s.post([&] { order << "posted"; });
    order << "timer";
  });
  s.after(20, [&] { order << "later"; });
  s.advance(50);
  EXPECT_EQ(order, QStringList({"timer", "posted", "later"}));
}

TEST(Scheduler, TimerScheduledByATaskUsesTheVirtualNowOfThatTask) {
  auto& s = Scheduler::instance();
  qint64 firedAt = -1;
  const qint64 start = s.nowMs();
  // The inner timer is set at virtual 1500, so it falls due at 2500 from start; 2499 leaves it one
  // millisecond short.
  s.after(1500, [&] { s.after(1000, [&] { firedAt = s.nowMs() - start; }); });
  s.advance(2499);
  EXPECT_EQ(firedAt, -1);
  s.advance(1);
  EXPECT_EQ(firedAt, 2500);
}
