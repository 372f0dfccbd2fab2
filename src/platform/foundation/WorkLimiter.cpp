/*
 * Starts queued pieces in order while fewer than m_most run; enqueue() and each freed place call
 * pump().
 */
#include "platform/foundation/WorkLimiter.h"

#include "platform/foundation/Scheduler.h"

#include <memory>

namespace platform {

void WorkLimiter::enqueue(Work work) {
  m_queue.push_back(std::move(work));
  pump();
}

void WorkLimiter::pump() {
  while (m_active < m_most && !m_queue.empty()) {
    Work work = std::move(m_queue.front());
    m_queue.pop_front();
    ++m_active;
    auto freed = std::make_shared<bool>(false);
    work([this, freed] {
      // The flag makes repeat calls no-ops; the next start is posted, not run inline.
      if (*freed) return;
      *freed = true;
      --m_active;
      Scheduler::instance().post([this] { pump(); }, m_context);
    });
  }
}

}  // namespace platform
