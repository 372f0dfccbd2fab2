#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace devserver {

// Gathers what new connections send, all on one thread, until a connection holds a whole
// request (its head, and its body when that is small enough to wait for); only then is it handed
// on to a worker. A client that sends slowly, or not at all, costs a socket here and no worker;
// it is closed at its deadline, and when more than `maxWaiting` are waiting the oldest goes.
class RequestGate {
public:
  using Clock = std::chrono::steady_clock;
  // A connection whose request is here: its socket, the bytes read so far, its deadline.
  using Ready = std::function<void(int sock, std::string received, Clock::time_point deadline)>;

  RequestGate(size_t maxWaiting, Ready ready);
  ~RequestGate();
  RequestGate(const RequestGate&) = delete;
  RequestGate& operator=(const RequestGate&) = delete;

  // Bodies up to `bodyLimit` bytes are gathered with their head.
  void start(size_t bodyLimit);
  // Closes every connection still waiting.
  void stop();
  // Takes `sock` over; false (and nothing taken) once stopped.
  bool add(int sock, Clock::time_point deadline);

  // Whether `received`, the start of what a client sent, holds a whole request head and, when
  // the head declares a body (Content-Length) of at most `bodyLimit` bytes, that whole body.
  static bool requestArrived(std::string_view received, size_t bodyLimit);

private:
  struct Waiting {
    int sock;
    std::string received;
    Clock::time_point deadline;
  };

  void run();

  const size_t m_maxWaiting;
  const Ready m_ready;
  size_t m_bodyLimit = 0;
  int m_notify = -1;  // an eventfd: a connection was added, or stop() ran
  std::mutex m_mutex;
  bool m_running = false;
  std::vector<Waiting> m_incoming;
  std::thread m_thread;
};

}  // namespace devserver
