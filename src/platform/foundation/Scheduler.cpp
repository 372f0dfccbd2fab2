/*
 * Keeps each timer as an entry in a map ordered by id; in real time each entry owns a QTimer that
 * calls fire, while in virtual time advance picks the due entries itself. Posted tasks skip the
 * map and go through Qt's queued invocation.
 */
#include "platform/foundation/Scheduler.h"

#include <QCoreApplication>
#include <QTimer>

namespace platform {

Scheduler& Scheduler::instance() {
  static Scheduler* s = new Scheduler;  // lives for the process, like the main queue
  return *s;
}

Scheduler::Scheduler() {
  m_clock.start();
  // It is the main queue whichever thread asks for it first: a worker posting back before
  // anything on the main thread did must not take the queue (and its timers) with it.
  if (QCoreApplication* app = QCoreApplication::instance()) moveToThread(app->thread());
}

void Scheduler::setVirtualTime(bool on) { m_virtual = on; }

qint64 Scheduler::nowMs() const { return m_virtual ? m_virtualNow : m_clock.elapsed(); }

void Scheduler::post(Task task, QObject* context) {
  QObject* receiver = context ? context : this;
  const bool hasContext = context != nullptr;
  // Skipped if the context is gone by then; a context also makes the task run in that object's
  // thread.
  QPointer<QObject> guard(context);
  QMetaObject::invokeMethod(
      receiver,
      [task = std::move(task), guard, hasContext] {
        if (hasContext && !guard) return;
        task();
      },
      Qt::QueuedConnection);
}

Scheduler::TimerId Scheduler::after(qint64 ms, Task task, QObject* context) {
  return schedule(ms, 0, std::move(task), context);
}

Scheduler::TimerId Scheduler::every(qint64 ms, Task task, QObject* context) {
  // Repeats at least every 1 ms, so every(0, …) cannot spin: its due time still moves forward by 1
  // on each firing.
  return schedule(ms, qMax<qint64>(ms, 1), std::move(task), context);
}

Scheduler::TimerId Scheduler::schedule(qint64 ms, qint64 interval, Task task, QObject* context) {
  const TimerId id = m_nextId++;
  Entry e;
  e.due = nowMs() + qMax<qint64>(ms, 0);
  e.interval = interval;
  e.task = std::move(task);
  e.context = context;
  e.hasContext = context != nullptr;
  if (!m_virtual) {
    auto* timer = new QTimer(this);
    timer->setSingleShot(interval == 0);
    timer->setTimerType(Qt::PreciseTimer);
    connect(timer, &QTimer::timeout, this, [this, id] { fire(id); });
    timer->start(int(interval ? interval : qMax<qint64>(ms, 0)));
    e.realTimer = timer;
  }
  m_entries.emplace(id, std::move(e));
  return id;
}

void Scheduler::cancel(TimerId id) {
  auto it = m_entries.find(id);
  if (it == m_entries.end()) return;
  // deleteLater, not delete: cancel can run inside the timer's own timeout, through fire or
  // through the task.
  if (it->second.realTimer) it->second.realTimer->deleteLater();
  m_entries.erase(it);
}

bool Scheduler::isPending(TimerId id) const { return m_entries.count(id) != 0; }

int Scheduler::pendingCount() const { return int(m_entries.size()); }

void Scheduler::fire(TimerId id) {
  auto it = m_entries.find(id);
  if (it == m_entries.end()) return;
  Entry& e = it->second;
  if (e.hasContext && !e.context) {
    cancel(id);
    return;
  }
  // Copied first because cancel erases the entry; a one-shot is gone before it runs, so its task
  // can schedule it anew.
  Task task = e.task;  // the task may cancel itself or schedule more
  if (e.interval == 0) {
    cancel(id);
  } else {
    e.due += e.interval;
  }
  task();
}

void Scheduler::drainEvents() {
  // Posted tasks and queued signals run as Qt events; a few rounds settle chains of them.
  for (int i = 0; i < 4; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents);
  // Deletes objects queued by deleteLater, such as cancelled timers, which processEvents does not
  // do.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void Scheduler::advance(qint64 ms) {
  Q_ASSERT(m_virtual);
  const qint64 target = m_virtualNow + qMax<qint64>(ms, 0);
  drainEvents();
  for (;;) {
    TimerId next = 0;
    qint64 nextDue = 0;
    for (const auto& [id, e] : m_entries) {
      // Earliest due first, equal dues by lower id. E.g. from 0 with after(100) and every(40),
      // advance(100) fires at 40, 80, then 100, and leaves the every due at 120.
      if (e.due <= target && (next == 0 || e.due < nextDue)) {
        next = id;
        nextDue = e.due;
      }
    }
    if (next == 0) break;
    m_virtualNow = qMax(m_virtualNow, nextDue);
    fire(next);
    drainEvents();
  }
  m_virtualNow = target;
  drainEvents();
}

void Scheduler::runUntilIdle(qint64 limitMs) {
  const qint64 end = m_virtualNow + limitMs;
  // The earliest due caps each step at end, so a repeating timer runs only until limitMs has
  // passed and the loop stops there.
  while (!m_entries.empty() && m_virtualNow < end) {
    qint64 nextDue = end;
    for (const auto& [id, e] : m_entries) nextDue = qMin(nextDue, e.due);
    advance(qMax<qint64>(nextDue - m_virtualNow, 0));
    if (nextDue >= end) break;
  }
}

}  // namespace platform
