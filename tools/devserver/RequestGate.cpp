/*
 * Holds new connections on one thread until a whole request has arrived, then passes the socket,
 * the bytes read and the deadline to the Ready callback. add() queues a socket under the mutex and
 * signals the eventfd. run() takes the queued sockets, polls them, and for each one hands it over,
 * closes it or keeps waiting. start() calls stop() first, so the gate can be restarted.
 */
#include "devserver/RequestGate.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cctype>

namespace devserver {

namespace {

constexpr size_t kMaxHeadBytes = 16 * 1024;  // more than httplib accepts in a head anyway

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// Case-insensitive match against a name that must already be written in lower case.
bool namedAs(std::string_view name, std::string_view lower) {
  return name.size() == lower.size() &&
         std::equal(name.begin(), name.end(), lower.begin(), [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
}

void closeSocket(int sock) {
  ::shutdown(sock, SHUT_RDWR);
  ::close(sock);
}

}  // namespace

// Header lines are scanned up to the first empty line or "\r" line; until that line arrives the
// request is not complete. For example, a 60-byte head with Content-Length 5 needs 65 bytes. A
// chunked body, a bad length or a body over bodyLimit is not waited for.
bool RequestGate::requestArrived(std::string_view received, size_t bodyLimit) {
  size_t pos = 0, headEnd = 0;
  size_t bodyBytes = 0;
  for (size_t nl; (nl = received.find('\n', pos)) != std::string_view::npos; pos = nl + 1) {
    const std::string_view line = received.substr(pos, nl - pos);
    if (line.empty() || line == "\r") {
      headEnd = nl + 1;
      break;
    }
    const size_t colon = line.find(':');
    if (pos == 0 || colon == std::string_view::npos) continue;  // the request line; not a field
    const std::string_view name = trimmed(line.substr(0, colon)), value = trimmed(line.substr(colon + 1));
    if (namedAs(name, "transfer-encoding")) bodyLimit = 0;  // chunks arrive later, read by a worker
    if (namedAs(name, "content-length")) {
      if (value.empty() || value.size() > 18 || !std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; }))
        bodyLimit = 0;  // refused by the worker; nothing to wait for
      else
        bodyBytes = std::stoull(std::string(value));
    }
  }
  if (headEnd == 0) return false;
  if (bodyBytes > bodyLimit) return true;  // the worker reads (or refuses) it
  return received.size() - headEnd >= bodyBytes;
}

RequestGate::RequestGate(size_t maxWaiting, Ready ready)
    : m_maxWaiting(std::max<size_t>(1, maxWaiting)), m_ready(std::move(ready)), m_notify(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

RequestGate::~RequestGate() {
  stop();
  if (m_notify >= 0) ::close(m_notify);
}

void RequestGate::start(size_t bodyLimit) {
  stop();
  std::lock_guard lock(m_mutex);
  m_bodyLimit = bodyLimit;
  m_running = true;
  m_thread = std::thread([this] { run(); });
}

void RequestGate::stop() {
  {
    std::lock_guard lock(m_mutex);
    m_running = false;
  }
  eventfd_write(m_notify, 1);
  if (m_thread.joinable()) m_thread.join();
  std::lock_guard lock(m_mutex);
  for (const Waiting& w : m_incoming) closeSocket(w.sock);
  m_incoming.clear();
}

bool RequestGate::add(int sock, Clock::time_point deadline) {
  {
    std::lock_guard lock(m_mutex);
    if (!m_running) return false;
    m_incoming.push_back({sock, {}, deadline});
  }
  eventfd_write(m_notify, 1);
  return true;
}

void RequestGate::run() {
  std::vector<Waiting> waiting;  // oldest first
  std::vector<pollfd> fds;
  // The most buffered per connection: a full head plus the largest body waited for. A connection
  // that reaches this size is handed over as it is.
  const size_t most = kMaxHeadBytes + m_bodyLimit;
  std::string chunk(16 * 1024, '\0');
  for (;;) {
    {
      std::lock_guard lock(m_mutex);
      if (!m_running) break;
      for (Waiting& w : m_incoming) waiting.push_back(std::move(w));
      m_incoming.clear();
    }
    // Past maxWaiting the oldest connections are closed first; with 512 allowed and 515 waiting,
    // the three oldest go.
    while (waiting.size() > m_maxWaiting) {
      closeSocket(waiting.front().sock);
      waiting.erase(waiting.begin());
    }
    // Poll wakes at the earliest deadline, or after 60 seconds if none comes sooner, so expired
    // connections are closed on time.
    Clock::time_point next = Clock::now() + std::chrono::seconds(60);
    fds.assign(1, pollfd{m_notify, POLLIN, 0});
    for (const Waiting& w : waiting) {
      fds.push_back({w.sock, POLLIN, 0});
      next = std::min(next, w.deadline);
    }
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(next - Clock::now()).count();
    if (::poll(fds.data(), fds.size(), int(std::max<long long>(0, wait))) < 0 && errno != EINTR) break;
    if (fds[0].revents) {
      eventfd_t ignored;
      eventfd_read(m_notify, &ignored);
    }
    const Clock::time_point now = Clock::now();
    std::vector<Waiting> still;
    for (size_t i = 0; i < waiting.size(); ++i) {
      Waiting& w = waiting[i];
      bool ended = false;
      // fds[i + 1] belongs to waiting[i] because both were built in the same order; fds[0] is the
      // eventfd.
      if (fds[i + 1].revents) {
        for (;;) {
          const size_t room = std::min(chunk.size(), most - w.received.size());
          if (room == 0) break;
          const ssize_t n = ::recv(w.sock, chunk.data(), room, MSG_DONTWAIT);
          if (n > 0) {
            w.received.append(chunk.data(), size_t(n));
            continue;
          }
          ended = n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
          break;
        }
      }
      // New data is checked before the deadline, so a request completed in the same poll as its
      // deadline is still handed over.
      if (fds[i + 1].revents && (w.received.size() >= most || requestArrived(w.received, m_bodyLimit))) {
        m_ready(w.sock, std::move(w.received), w.deadline);
      } else if (ended || w.deadline <= now) {
        closeSocket(w.sock);
      } else {
        still.push_back(std::move(w));
      }
    }
    waiting.swap(still);
  }
  // When the loop ends, the connections this thread still holds are closed here; stop() closes the
  // ones still in the queue.
  for (const Waiting& w : waiting) closeSocket(w.sock);
}

}  // namespace devserver
