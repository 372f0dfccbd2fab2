/*
 * Keeps three things per key, all under one mutex: the wrong tries in a row, the time of the last
 * one, and the tries reserved but not yet ended. reserve() admits or refuses a try, end() records
 * its outcome and wakes any reserve() that is waiting.
 */
#include "devserver/PasswordThrottle.h"

#include <algorithm>

namespace devserver {

PasswordThrottle::PasswordThrottle(Policy policy, std::function<qint64()> clock)
    : m_policy(policy), m_clock(std::move(clock)) {}

qint64 PasswordThrottle::backoffAfter(int failures) const {
  // The shift is capped at 40 doublings so it cannot overflow. With backoffSec 1 and freeTries 5,
  // the fifth failure gives a 1 second wait, the sixth 2 and the seventh 4, up to maxBackoffSec.
  const int doublings = std::clamp(failures - m_policy.freeTries, 0, 40);
  return std::min(m_policy.backoffSec << doublings, m_policy.maxBackoffSec);
}

bool PasswordThrottle::reserve(const QString& key, qint64* waitSec) {
  std::unique_lock lock(m_mutex);
  for (;;) {
    Entry& e = m_entries[key];
    if (e.failures + e.checking < m_policy.freeTries) break;
    if (e.checking == 0) {
      const qint64 wait = e.failures < m_policy.freeTries
                              ? 0
                              : std::max<qint64>(0, e.lastFailure + backoffAfter(e.failures) - m_clock());
      if (wait > 0) {
        if (waitSec) *waitSec = wait;
        return false;
      }
      break;
    }
    // Tries being checked would use up what is left: their outcome decides about this one.
    m_ended.wait(lock);
  }
  ++m_entries[key].checking;
  if (waitSec) *waitSec = 0;
  return true;
}

void PasswordThrottle::end(const QString& key, bool right) {
  {
    std::lock_guard lock(m_mutex);
    Entry& e = m_entries[key];
    e.checking = std::max(0, e.checking - 1);
    if (right) {
      e.failures = 0;
    } else {
      ++e.failures;
      e.lastFailure = m_clock();
    }
    // An entry with no failures and no tries in flight is removed, so the hash does not grow with
    // every key ever tried.
    if (e.failures == 0 && e.checking == 0) m_entries.remove(key);
  }
  // Notifies after the lock is released; each waiter checks its own key again.
  m_ended.notify_all();
}

void PasswordThrottle::failed(const QString& key) { end(key, false); }

void PasswordThrottle::succeeded(const QString& key) { end(key, true); }

}  // namespace devserver
