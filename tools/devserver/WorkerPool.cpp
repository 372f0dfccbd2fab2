/*
 * Runs cpp-httplib's connection jobs on threads started on demand. enqueue() adds a thread only
 * while queued jobs outnumber idle workers, and work() keeps taking jobs until m_done is set and
 * the queue is empty.
 */
#include "devserver/WorkerPool.h"

#include <algorithm>

namespace devserver {

WorkerPool::WorkerPool(int maxWorkers) : m_max(size_t(std::max(1, maxWorkers))) {}

WorkerPool::~WorkerPool() { shutdown(); }

void WorkerPool::enqueue(std::function<void()> fn) {
  std::lock_guard lock(m_mutex);
  m_jobs.push_back(std::move(fn));
  if (m_jobs.size() > m_idle && m_threads.size() < m_max) m_threads.emplace_back([this] { work(); });
  m_wake.notify_one();
}

void WorkerPool::shutdown() {
  std::vector<std::thread> threads;
  {
    std::lock_guard lock(m_mutex);
    m_done = true;
    threads.swap(m_threads);
  }
  m_wake.notify_all();
  for (std::thread& t : threads)
    if (t.joinable()) t.join();
}

void WorkerPool::work() {
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock lock(m_mutex);
      ++m_idle;
      m_wake.wait(lock, [this] { return m_done || !m_jobs.empty(); });
      --m_idle;
      // Returns only once m_done is set and no job is left, so jobs queued before shutdown still
      // run.
      if (m_jobs.empty()) return;  // done, nothing left
      job = std::move(m_jobs.front());
      m_jobs.pop_front();
    }
    job();
  }
}

}  // namespace devserver
