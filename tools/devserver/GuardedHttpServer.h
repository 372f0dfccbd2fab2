#pragma once

#include <httplib.h>

#include "devserver/RequestGate.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>

namespace devserver {

// cpp-httplib's server with connections no client can hold on to. A new connection's request is
// gathered on one thread (RequestGate) and reaches a worker only once it is all there, so slow or
// silent clients take no worker; every request must arrive whole (head and body) within
// `requestRead` of the connection, however slowly it trickles in, and at most `maxWaiting`
// connections wait for theirs (the oldest is dropped). Workers are added as requests arrive, up
// to `maxWorkers`. shutdown() wakes every connection at once, so stopping never waits on a client.
class GuardedHttpServer : public httplib::Server {
public:
  struct Limits {
    std::chrono::milliseconds requestRead{10000};
    std::chrono::milliseconds write{5000};
    int maxWorkers = 128;
    int maxWaiting = 512;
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
  // Answers the requests of a connection whose first request (`received`) is here.
  void serve(int sock, const std::string& received, RequestGate::Clock::time_point deadline);

  Limits m_limits;
  int m_wake = -1;  // an eventfd: readable once shutdown() ran
  std::atomic<bool> m_stopping{false};
  std::mutex m_mutex;               // the workers of this run
  httplib::TaskQueue* m_workers = nullptr;  // owned by httplib for the run
  RequestGate m_gate;
};

}  // namespace devserver
