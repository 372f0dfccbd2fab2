#pragma once

#include <QHash>
#include <QString>

#include <condition_variable>
#include <functional>
#include <mutex>

namespace devserver {

// Slows password guessing against one account (keyed by its number): after `freeTries` wrong
// passwords in a row, each further try must wait `backoffSec` after the last wrong one, doubling
// with every wrong try up to `maxBackoffSec`. A right password clears the count. Times come from
// the given clock (seconds), so tests can drive them.
//
// A try is reserved before its password is checked, and tries still being checked count as wrong
// until they end: however many arrive at once, no more are checked than the policy allows.
class PasswordThrottle {
public:
  struct Policy {
    int freeTries = 5;
    qint64 backoffSec = 1;
    qint64 maxBackoffSec = 900;
  };

  PasswordThrottle(Policy policy, std::function<qint64()> clock);

  // Reserves a try for `key`: true when a password may be checked now, and then exactly one of
  // failed() or succeeded() must follow; false when it must wait, `waitSec` saying how long.
  // When the tries being checked could use up what is allowed, it waits for their outcome first.
  bool reserve(const QString& key, qint64* waitSec = nullptr);
  void failed(const QString& key);
  void succeeded(const QString& key);

private:
  struct Entry {
    int failures = 0;
    int checking = 0;  // reserved tries not yet ended
    qint64 lastFailure = 0;
  };

  qint64 backoffAfter(int failures) const;
  void end(const QString& key, bool right);

  Policy m_policy;
  std::function<qint64()> m_clock;
  std::mutex m_mutex;
  std::condition_variable m_ended;
  QHash<QString, Entry> m_entries;
};

}  // namespace devserver
