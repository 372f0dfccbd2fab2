#pragma once

#include <QHash>
#include <QString>

#include <functional>
#include <mutex>

namespace devserver {

// Slows password guessing against one account (keyed by its number): after `freeTries` wrong
// passwords in a row, each further try must wait `backoffSec` after the last wrong one, doubling
// with every wrong try up to `maxBackoffSec`. A right password clears the count. Times come from
// the given clock (seconds), so tests can drive them.
class PasswordThrottle {
public:
  struct Policy {
    int freeTries = 5;
    qint64 backoffSec = 1;
    qint64 maxBackoffSec = 900;
  };

  PasswordThrottle(Policy policy, std::function<qint64()> clock);

  // Seconds before `key` may try a password again; 0 when it may now.
  qint64 waitSec(const QString& key) const;
  void failed(const QString& key);
  void succeeded(const QString& key);

private:
  struct Entry {
    int failures = 0;
    qint64 lastFailure = 0;
  };

  Policy m_policy;
  std::function<qint64()> m_clock;
  mutable std::mutex m_mutex;
  QHash<QString, Entry> m_entries;
};

}  // namespace devserver
