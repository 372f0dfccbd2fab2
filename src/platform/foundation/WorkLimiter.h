#pragma once

#include <QObject>
#include <QPointer>

#include <deque>
#include <functional>

namespace platform {

// Runs queued pieces of work at most `most` at a time, in the order they were queued. A piece
// gets the function that frees its place; it calls it exactly once when its work ended (extra
// calls do nothing). The next piece starts on the main queue, never inside that call.
class WorkLimiter {
public:
  using Done = std::function<void()>;
  using Work = std::function<void(Done done)>;

  WorkLimiter(int most, QObject* context) : m_most(most), m_context(context) {}

  void enqueue(Work work);
  // Pieces waiting or under way.
  int pendingCount() const { return int(m_queue.size()) + m_active; }
  int activeCount() const { return m_active; }

private:
  void pump();

  int m_most;
  QPointer<QObject> m_context;
  std::deque<Work> m_queue;
  int m_active = 0;
};

}  // namespace platform
