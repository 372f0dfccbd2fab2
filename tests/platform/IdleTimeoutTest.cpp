#include "platform/foundation/IdleTimeout.h"

#include <QObject>

#include <gtest/gtest.h>

#include <memory>

using platform::IdleTimeout;
using platform::Scheduler;

// Progress pushes the end back to a full time-out after the last progress, however it falls
// against the one timer's due time; it ends exactly then, once, and its owner may go in it.
TEST(IdleTimeout, EndsAFullTimeOutAfterTheLastProgressAndNotBefore) {
  struct Case {
    const char* name;
    QList<qint64> progressAt;  // virtual ms after start
    qint64 endsAt;
  };
  const Case cases[] = {
      {"no progress", {}, 60000},
      {"progress just before it is due", {59999}, 119999},
      {"steady progress", {20000, 40000, 60000, 80000, 100000}, 160000},
      {"progress right at start", {0}, 60000},
  };
  auto& s = Scheduler::instance();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QObject context;
    int ended = 0;
    qint64 endedAt = -1;
    const qint64 start = s.nowMs();
    std::unique_ptr<IdleTimeout> idle;
    idle = std::make_unique<IdleTimeout>(&context, [&] {
      ++ended;
      endedAt = s.nowMs() - start;
      idle.reset();
    });
    idle->start(60000);
    qint64 at = 0;
    for (qint64 p : c.progressAt) {
      s.advance(p - at);
      at = p;
      idle->noteProgress();
    }
    s.advance(c.endsAt - 1 - at);
    EXPECT_EQ(ended, 0);
    s.advance(1);
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(endedAt, c.endsAt);
    s.advance(200000);
    EXPECT_EQ(ended, 1);
  }
}

TEST(IdleTimeout, StoppedOrOffNeverEnds) {
  auto& s = Scheduler::instance();
  QObject context;
  int ended = 0;
  IdleTimeout stopped(&context, [&] { ++ended; });
  stopped.start(1000);
  stopped.stop();
  IdleTimeout off(&context, [&] { ++ended; });
  off.start(0);
  s.advance(10000);
  EXPECT_EQ(ended, 0);
}
