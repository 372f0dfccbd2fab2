#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QPointer>

#include <functional>
#include <map>

namespace platform {

// The main queue and every timer of the app. In tests the clock is virtual: nothing fires until
// the test advances it, so the app's delays (2.0 s holds, 5.0 s time-outs, 60 s countdowns) cost no
// wall time. Tasks bound to a context object are dropped when that object dies.
class Scheduler : public QObject {
  Q_OBJECT
public:
  using TimerId = quint64;
  using Task = std::function<void()>;

  static Scheduler& instance();

  // Switches to (or from) virtual time. Call before anything is scheduled.
  void setVirtualTime(bool on);
  bool isVirtualTime() const { return m_virtual; }

  // Milliseconds since the scheduler started (virtual or real).
  qint64 nowMs() const;

  // Runs `task` on the main queue after the current event has been handled.
  void post(Task task, QObject* context = nullptr);
  // Runs `task` once after `ms` milliseconds.
  TimerId after(qint64 ms, Task task, QObject* context = nullptr);
  // Runs `task` every `ms` milliseconds until cancelled.
  TimerId every(qint64 ms, Task task, QObject* context = nullptr);
  void cancel(TimerId id);
  bool isPending(TimerId id) const;

  // Virtual time only: moves the clock forward, running every task that falls due in order
  // (and the Qt events they cause). With ms == 0 only drains what is due now.
  void advance(qint64 ms);
  // Virtual time only: runs everything until no timer is left, at most `limitMs` ahead.
  void runUntilIdle(qint64 limitMs = 600000);
  // Number of timers waiting (virtual or real).
  int pendingCount() const;

private:
  Scheduler();
  struct Entry {
    qint64 due = 0;
    qint64 interval = 0;  // 0 = one-shot
    Task task;
    QPointer<QObject> context;
    bool hasContext = false;
    QObject* realTimer = nullptr;
  };
  TimerId schedule(qint64 ms, qint64 interval, Task task, QObject* context);
  void fire(TimerId id);
  void drainEvents();

  bool m_virtual = false;
  qint64 m_virtualNow = 0;
  QElapsedTimer m_clock;
  TimerId m_nextId = 1;
  std::map<TimerId, Entry> m_entries;
};

}  // namespace platform
