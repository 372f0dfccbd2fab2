#pragma once

#include <httplib.h>

#include <atomic>
#include <chrono>

namespace devserver {

// cpp-httplib's server with connections no client can hold on to. Every request must arrive
// whole (head and body) within `requestRead` of its start, however slowly it trickles in; a
// connection waits at most the keep-alive timeout for its next request; workers are added as
// connections arrive, up to `maxWorkers`, so a crowd of slow clients does not leave ordinary
// requests waiting. shutdown() wakes every connection at once, so stopping never waits on a
// client.
class GuardedHttpServer : public httplib::Server {
public:
  struct Limits {
    std::chrono::milliseconds requestRead{10000};
    std::chrono::milliseconds write{5000};
    int maxWorkers = 128;
  };

  explicit GuardedHttpServer(Limits limits);
  ~GuardedHttpServer() override;
  GuardedHttpServer(const GuardedHttpServer&) = delete;
  GuardedHttpServer& operator=(const GuardedHttpServer&) = delete;

  // After binding, before listening: clears a previous shutdown and lengthens the queue of
  // connections waiting to be accepted.
  void prepare();
  // Ends every open connection at its next wait and stops listening.
  void shutdown();

private:
  bool process_and_close_socket(socket_t sock) override;

  Limits m_limits;
  int m_wake = -1;  // an eventfd: readable once shutdown() ran
  std::atomic<bool> m_stopping{false};
};

}  // namespace devserver
