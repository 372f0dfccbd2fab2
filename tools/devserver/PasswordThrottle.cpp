#include "devserver/PasswordThrottle.h"

#include <algorithm>

namespace devserver {

PasswordThrottle::PasswordThrottle(Policy policy, std::function<qint64()> clock)
    : m_policy(policy), m_clock(std::move(clock)) {}

qint64 PasswordThrottle::waitSec(const QString& key) const {
  std::lock_guard lock(m_mutex);
  const auto it = m_entries.constFind(key);
  if (it == m_entries.cend() || it->failures < m_policy.freeTries) return 0;
  const int doublings = std::min(it->failures - m_policy.freeTries, 40);
  const qint64 backoff = std::min(m_policy.backoffSec << doublings, m_policy.maxBackoffSec);
  return std::max<qint64>(0, it->lastFailure + backoff - m_clock());
}

void PasswordThrottle::failed(const QString& key) {
  std::lock_guard lock(m_mutex);
  Entry& e = m_entries[key];
  ++e.failures;
  e.lastFailure = m_clock();
}

void PasswordThrottle::succeeded(const QString& key) {
  std::lock_guard lock(m_mutex);
  m_entries.remove(key);
}

}  // namespace devserver
