#include "platform/ui/PaintThreads.h"

#include <QSemaphore>
#include <QThreadPool>

#include <atomic>
#include <memory>

namespace platform {

bool PaintThreads::startInBackground() {
  static std::atomic_bool started = false;
  if (started.exchange(true)) return false;
  QThreadPool* pool = QThreadPool::globalInstance();
  const int count = pool->maxThreadCount();
  // A task that ended at once would free its thread for the next one; each waits until all
  // have begun, so each gets a thread of its own.
  struct Gathering {
    std::atomic_int arrived = 0;
    QSemaphore allHere;
  };
  auto gathering = std::make_shared<Gathering>();
  for (int i = 0; i < count; ++i) {
    pool->start([gathering, count] {
      if (++gathering->arrived == count) gathering->allHere.release(count);
      gathering->allHere.tryAcquire(1, kGatherWaitMs);
    });
  }
  return true;
}

}  // namespace platform
