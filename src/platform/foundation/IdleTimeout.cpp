/*
 * Keeps one Scheduler timer per start(); when it fires, it checks the time since the last progress
 * and arms again for the remainder instead of expiring.
 */
#include "platform/foundation/IdleTimeout.h"

namespace platform {

void IdleTimeout::start(qint64 ms) {
  stop();
  m_ms = ms;
  if (m_ms <= 0) return;
  noteProgress();
  arm(m_ms);
}

void IdleTimeout::stop() {
  Scheduler::instance().cancel(m_timer);
  m_timer = 0;
}

void IdleTimeout::arm(qint64 ms) {
  m_timer = Scheduler::instance().after(ms, [this] {
    m_timer = 0;
    const qint64 quietMs = Scheduler::instance().nowMs() - m_lastMs;
    // Example: with 60000 ms and progress 15000 ms ago, the timer is armed again for 45000 ms.
    if (quietMs < m_ms) return arm(m_ms - quietMs);
    m_expired();  // may destroy this object: nothing after it
  }, m_context);
}

}  // namespace platform
