#pragma once

#include "platform/foundation/Scheduler.h"

#include <functional>

class QObject;

namespace platform {

// Ends what stopped moving: `expired` runs once no progress was noted for the time-out.
// Noting progress only records the time; the one timer looks again when it comes due, so a
// transfer reporting thousands of small pieces does not set up a timer for each.
class IdleTimeout {
public:
  // `expired` runs at most once per start(), on the Scheduler, unless `context` died.
  IdleTimeout(QObject* context, std::function<void()> expired) : m_context(context), m_expired(std::move(expired)) {}
  ~IdleTimeout() { stop(); }
  IdleTimeout(const IdleTimeout&) = delete;
  IdleTimeout& operator=(const IdleTimeout&) = delete;

  // Counts from now; 0 or less never expires.
  void start(qint64 ms);
  void noteProgress() { m_lastMs = Scheduler::instance().nowMs(); }
  void stop();

private:
  void arm(qint64 ms);

  QObject* m_context;
  std::function<void()> m_expired;
  qint64 m_ms = 0;
  qint64 m_lastMs = 0;
  Scheduler::TimerId m_timer = 0;
};

}  // namespace platform
