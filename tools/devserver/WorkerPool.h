#pragma once

#include <httplib.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace devserver {

// Connection workers for cpp-httplib: a thread is added whenever every existing one is busy,
// up to `maxWorkers`; past that, connections wait their turn. shutdown() runs what is queued
// and joins every thread.
class WorkerPool : public httplib::TaskQueue {
public:
  explicit WorkerPool(int maxWorkers);
  ~WorkerPool() override;

  void enqueue(std::function<void()> fn) override;
  void shutdown() override;

private:
  void work();

  const size_t m_max;
  std::mutex m_mutex;
  std::condition_variable m_wake;
  std::deque<std::function<void()>> m_jobs;
  std::vector<std::thread> m_threads;
  size_t m_idle = 0;
  bool m_done = false;
};

}  // namespace devserver
