/*
 * Runs a blocking HTTP server on loopback in a thread of its own. It answers the configured
 * redirects in order, one per request across connections. The request after the last redirect gets
 * a 200 reply with a large body of `offered` bytes, announced or chunked; the server then stops
 * accepting and sets m_over. The destructor wakes the thread by setting m_stopping and shutting
 * down the listener and the current peer. m_peerLock guards the peer descriptor that both threads
 * use.
 */
#include "support/ReplyFlood.h"

#include <chrono>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

ReplyFlood::ReplyFlood(qint64 offered, bool announced, QList<Redirect> redirects)
    : m_offered(offered), m_announced(announced), m_redirects(std::move(redirects)) {
  m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  // Binding port 0 lets the system pick one, which getsockname reads back. On any failure no
  // thread starts, so the destructor has nothing to join.
  if (::bind(m_listener, reinterpret_cast<sockaddr*>(&addr), len) != 0 || ::listen(m_listener, 4) != 0 ||
      ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
    return;
  m_port = ntohs(addr.sin_port);
  m_thread = std::thread([this] { serve(); });
}

ReplyFlood::~ReplyFlood() {
  // The flag is set before the shutdowns, so the thread sees it when accept, recv or send returns
  // early.
  m_stopping = true;
  ::shutdown(m_listener, SHUT_RDWR);
  {
    std::lock_guard<std::mutex> hold(m_peerLock);
    if (m_peer >= 0) ::shutdown(m_peer, SHUT_RDWR);
  }
  if (m_thread.joinable()) m_thread.join();
  ::close(m_listener);
}

QUrl ReplyFlood::url(const QString& path) const { return QUrl(QString("http://127.0.0.1:%1%2").arg(m_port).arg(path)); }

void ReplyFlood::serve() {
  int answered = 0;
  bool flooded = false;
  while (!flooded && !m_stopping) {
    const int peer = ::accept(m_listener, nullptr, nullptr);
    if (peer < 0) break;
    {
      std::lock_guard<std::mutex> hold(m_peerLock);
      m_peer = peer;
    }
    timeval patience{30, 0};  // a client that neither reads nor goes away ends it too
    ::setsockopt(peer, SOL_SOCKET, SO_SNDTIMEO, &patience, sizeof patience);
    ::setsockopt(peer, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
    QByteArray pending;
    // A client that read a redirect's page whole may ask for the next address on the same
    // connection.
    while (!m_stopping && readRequest(peer, pending)) {
      ++m_requests;
      // Once every redirect has been answered, this request gets the flood, and no further
      // connection is accepted.
      if (answered == m_redirects.size()) {
        flood(peer);
        flooded = true;
        break;
      }
      const Redirect& r = m_redirects.at(answered++);
      const QByteArray head = "HTTP/1.1 " + QByteArray::number(r.status) + " Moved\r\nLocation: " + r.location +
                              "\r\nContent-Type: text/html\r\nContent-Length: " + QByteArray::number(r.pageBytes) +
                              "\r\n\r\n";
      bool written = sendAll(peer, head);
      const QByteArray piece(64 * 1024, 'm');
      // With pageNeverEnds, only the first piece of the announced page is sent, at most 64 KiB.
      // The page stays short of its Content-Length, and the loop goes back to waiting on the
      // connection.
      const qint64 pageSent = r.pageNeverEnds ? std::min<qint64>(piece.size(), r.pageBytes) : r.pageBytes;
      for (qint64 at = 0; written && at < pageSent; at += piece.size())
        written = sendAll(peer, piece.left(int(std::min<qint64>(piece.size(), pageSent - at))));
      if (!written) break;  // the client left the page unread
    }
    // The close happens under the lock, so the destructor never shuts down a descriptor number
    // that was already closed and possibly reused.
    std::lock_guard<std::mutex> hold(m_peerLock);
    ::close(peer);
    m_peer = -1;
  }
  m_over = true;
}

bool ReplyFlood::readRequest(int peer, QByteArray& pending) {
  char buf[4096];
  auto more = [&] {
    const ssize_t n = ::recv(peer, buf, sizeof buf, 0);
    if (n > 0) pending.append(buf, int(n));
    return n > 0;
  };
  qsizetype headEnd;
  // Reads until the head's blank line, then until the announced body. It returns false when the
  // peer closes, times out or is shut down first. Only this request's bytes are removed, so a
  // pipelined next request stays in `pending`.
  while ((headEnd = pending.indexOf("\r\n\r\n")) < 0)
    if (!more()) return false;
  qint64 length = 0;
  for (const QByteArray& line : pending.left(headEnd).split('\n')) {
    const qsizetype colon = line.indexOf(':');
    if (colon > 0 && line.left(colon).trimmed().toLower() == "content-length") length = line.mid(colon + 1).trimmed().toLongLong();
  }
  while (pending.size() < headEnd + 4 + length)
    if (!more()) return false;
  pending.remove(0, headEnd + 4 + length);
  return true;
}

void ReplyFlood::flood(int peer) {
  // Waits kPauseMs in 10 ms steps, checking m_stopping at each step so the destructor is not held
  // up for the whole pause.
  for (int waited = 0; waited < kPauseMs && !m_stopping; waited += 10)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  const QByteArray piece(64 * 1024, 'x');
  // In chunked form each 64 KiB piece is framed by its size in hex, "10000\r\n", and a closing
  // "\r\n"; announced, the pieces go raw.
  const QByteArray chunk = m_announced ? piece : QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n";
  QByteArray out = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n";
  // The body begins with the 8 bytes {"pad":", which Content-Length counts along with the offered
  // bytes; in chunked form they go as a chunk of size 8.
  out += m_announced ? "Content-Length: " + QByteArray::number(8 + m_offered) + "\r\n\r\n{\"pad\":\""
                     : QByteArray("Transfer-Encoding: chunked\r\n\r\n8\r\n{\"pad\":\"\r\n");
  for (qint64 body = 0; body < m_offered && !m_stopping; body += piece.size()) {
    out += chunk;
    // m_sent counts every byte handed to the socket, including the status line and headers in the
    // first write.
    if (!sendAll(peer, out, &m_sent)) return;
    out.clear();
  }
  // The zero-length chunk ends a chunked body.
  if (!m_announced) sendAll(peer, "0\r\n\r\n");
}

bool ReplyFlood::sendAll(int fd, const QByteArray& bytes, std::atomic<qint64>* count) {
  for (qint64 at = 0; at < bytes.size();) {
    const ssize_t n = ::send(fd, bytes.constData() + at, size_t(bytes.size() - at), MSG_NOSIGNAL);
    // n <= 0 covers a closed peer, a send timeout and a shutdown. MSG_NOSIGNAL turns a closed peer
    // into an error return instead of SIGPIPE.
    if (n <= 0) return false;
    at += n;
    if (count) *count += n;
  }
  return true;
}
