#include "devserver/GuardedHttpServer.h"

#include "devserver/WorkerPool.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace devserver {

namespace {

using Clock = std::chrono::steady_clock;

// One client connection as cpp-httplib reads and writes it: every wait ends at the request's
// deadline, after the write timeout, or when the server shuts down, whichever comes first.
class GuardedStream : public httplib::Stream {
public:
  // `received`: what was read from the socket before; read first.
  GuardedStream(int sock, int wake, std::chrono::milliseconds writeTimeout, std::string received)
      : m_sock(sock), m_wake(wake), m_writeTimeout(writeTimeout), m_received(std::move(received)) {}

  void setReadDeadline(Clock::time_point deadline) { m_readDeadline = deadline; }

  // Whether the socket has something to read (or was closed) before `until`.
  bool waitFor(short events, Clock::time_point until) const {
    for (;;) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now()).count();
      if (left <= 0) return false;
      pollfd fds[2] = {{m_sock, events, 0}, {m_wake, POLLIN, 0}};
      const int n = ::poll(fds, 2, int(std::min<long long>(left, 60000)));
      if (n < 0 && errno != EINTR) return false;
      if (fds[1].revents) return false;  // shutting down
      if (n > 0 && fds[0].revents) return true;
    }
  }

  bool is_readable() const override { return m_taken < m_received.size() || waitFor(POLLIN, m_readDeadline); }
  bool is_writable() const override { return waitFor(POLLOUT, Clock::now() + m_writeTimeout); }

  // Neither call blocks past its wait: a client that stops reading or writing is dropped at the
  // deadline (or at shutdown), never waited on inside the system call.
  ssize_t read(char* ptr, size_t size) override {
    if (m_taken < m_received.size()) {
      const size_t n = std::min(size, m_received.size() - m_taken);
      std::memcpy(ptr, m_received.data() + m_taken, n);
      m_taken += n;
      return ssize_t(n);
    }
    for (;;) {
      if (!is_readable()) return -1;
      const ssize_t n = ::recv(m_sock, ptr, size, MSG_DONTWAIT);
      if (n >= 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) return n;
    }
  }

  ssize_t write(const char* ptr, size_t size) override {
    for (;;) {
      if (!is_writable()) return -1;
      const ssize_t n = ::send(m_sock, ptr, size, MSG_DONTWAIT | MSG_NOSIGNAL);
      if (n >= 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) return n;
    }
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override { address(::getpeername, ip, port); }
  void get_local_ip_and_port(std::string& ip, int& port) const override { address(::getsockname, ip, port); }
  socket_t socket() const override { return m_sock; }

private:
  void address(int (*get)(int, sockaddr*, socklen_t*), std::string& ip, int& port) const {
    sockaddr_storage addr{};
    socklen_t len = sizeof(addr);
    ip.clear();
    port = 0;
    if (get(m_sock, reinterpret_cast<sockaddr*>(&addr), &len) != 0) return;
    char text[INET6_ADDRSTRLEN] = {};
    if (addr.ss_family == AF_INET) {
      const auto* a = reinterpret_cast<const sockaddr_in*>(&addr);
      inet_ntop(AF_INET, &a->sin_addr, text, sizeof(text));
      port = ntohs(a->sin_port);
    } else if (addr.ss_family == AF_INET6) {
      const auto* a = reinterpret_cast<const sockaddr_in6*>(&addr);
      inet_ntop(AF_INET6, &a->sin6_addr, text, sizeof(text));
      port = ntohs(a->sin6_port);
    }
    ip = text;
  }

  int m_sock;
  int m_wake;
  std::chrono::milliseconds m_writeTimeout;
  Clock::time_point m_readDeadline = Clock::now();
  std::string m_received;
  size_t m_taken = 0;
};

}  // namespace

GuardedHttpServer::GuardedHttpServer(Limits limits)
    : m_limits(limits),
      m_wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
      m_gate(size_t(std::max(1, limits.maxWaiting)), [this](int sock, std::string received, Clock::time_point deadline) {
        std::lock_guard lock(m_mutex);
        if (m_stopping || !m_workers) {
          ::shutdown(sock, SHUT_RDWR);
          ::close(sock);
          return;
        }
        m_workers->enqueue([this, sock, received = std::move(received), deadline] { serve(sock, received, deadline); });
      }) {
  // httplib's default option lets a second socket share a port that is taken (SO_REUSEPORT), and
  // the kernel then splits the connections between the two servers. Only a port in TIME_WAIT may
  // be taken over, so a restart still finds its port free.
  set_socket_options([](socket_t sock) {
    int yes = 1;
    ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
  new_task_queue = [this] {
    std::lock_guard lock(m_mutex);
    m_workers = new WorkerPool(m_limits.maxWorkers);
    return m_workers;
  };
}

GuardedHttpServer::~GuardedHttpServer() {
  m_gate.stop();
  if (m_wake >= 0) ::close(m_wake);
}

void GuardedHttpServer::prepare() {
  // httplib listens with a queue of 5: a burst of connections would wait a second for the
  // retry of each one that does not fit.
  if (svr_sock_ != INVALID_SOCKET) ::listen(svr_sock_, SOMAXCONN);
  eventfd_t ignored;
  eventfd_read(m_wake, &ignored);  // fails harmlessly when nothing was signalled
  m_stopping = false;
  m_gate.start(std::min<size_t>(payload_max_length_, 1 << 20));
}

void GuardedHttpServer::shutdown() {
  {
    // After this no request is handed to the workers, which httplib ends with the run.
    std::lock_guard lock(m_mutex);
    m_stopping = true;
    m_workers = nullptr;
  }
  eventfd_write(m_wake, 1);
  m_gate.stop();
  stop();
}

bool GuardedHttpServer::process_and_close_socket(socket_t sock) {
  if (m_gate.add(sock, Clock::now() + m_limits.requestRead)) return true;
  ::shutdown(sock, SHUT_RDWR);
  ::close(sock);
  return false;
}

void GuardedHttpServer::serve(int sock, const std::string& received, Clock::time_point deadline) {
  GuardedStream stream(sock, m_wake, m_limits.write, received);
  const size_t most = std::max<size_t>(1, keep_alive_max_count_);
  bool ok = true;
  for (size_t served = 0; ok && served < most && !m_stopping; ++served) {
    if (served > 0) {
      // A later request's time starts when it begins to arrive.
      if (!stream.waitFor(POLLIN, Clock::now() + std::chrono::seconds(keep_alive_timeout_sec_))) break;
      deadline = Clock::now() + m_limits.requestRead;
    }
    stream.setReadDeadline(deadline);
    bool closed = false;
    ok = process_request(stream, served + 1 == most, closed, nullptr) && !closed;
  }
  ::shutdown(sock, SHUT_RDWR);
  ::close(sock);
}

}  // namespace devserver
