#include "platform/foundation/LaunchWork.h"
#include "support/AppTestFixture.h"

#include <QThread>

#include <atomic>

using namespace platform;

// What the application waits for as it ends: every piece of launch work still running, however
// long, and nothing when none is.
TEST_F(AppTestFixture, TheEndOfTheAppWaitsForLaunchWorkStillRunning) {
  LaunchWork::waitForAll();
  std::atomic_int done = 0;
  for (int ms : {80, 5, 40}) {
    LaunchWork::start([&done, ms] {
      QThread::msleep(ms);
      ++done;
    });
  }
  LaunchWork::waitForAll();
  EXPECT_EQ(done, 3);
  LaunchWork::waitForAll();
}
