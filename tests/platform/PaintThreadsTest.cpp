#include "platform/ui/PaintThreads.h"
#include "support/AppTestFixture.h"

#include <QElapsedTimer>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>

using namespace platform;

// Starting the painting threads never holds the pool: with a thread taken by other work, the
// start-up tasks that got a thread give up after their wait instead of keeping theirs until
// the last one gets one; the pool is free once the other work ends. Once per process.
TEST_F(AppTestFixture, PaintThreadsStartWithoutHoldingThePool) {
  QThreadPool* pool = QThreadPool::globalInstance();
  pool->setMaxThreadCount(3);
  QSemaphore release;
  pool->start([&] { release.acquire(); });  // other work holding one thread
  ASSERT_TRUE(PaintThreads::startInBackground());
  EXPECT_FALSE(PaintThreads::startInBackground());
  QElapsedTimer clock;
  clock.start();
  while (pool->activeThreadCount() > 1 && clock.elapsed() < 20 * PaintThreads::kGatherWaitMs) QThread::msleep(5);
  EXPECT_EQ(pool->activeThreadCount(), 1) << "start-up tasks still hold their threads";
  release.release();
  EXPECT_TRUE(pool->waitForDone(5000));
}
