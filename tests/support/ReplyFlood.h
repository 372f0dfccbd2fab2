#pragma once

#include <QByteArray>
#include <QList>
#include <QUrl>

#include <atomic>
#include <mutex>
#include <thread>

// A server on 127.0.0.1, on a thread of its own so it goes on while the test's thread waits. It
// answers its first requests with the redirects given, in order, on whichever connection they
// come, and the next one with a body of `offered` bytes, chunked (no Content-Length) or
// announced, written as fast as the client takes it; it counts what it got written of that body.
// That answer starts after kPauseMs, as from a server with work to do first: Qt 6.4 hands a
// reply's read-ahead bound to its network thread by a queued signal, and a body that streams in
// without a pause before that thread has taken the signal is read whole, the signal never taken
// (nor an abort) until the sender stops. An answer on loopback at once can outrun the signal of a
// client whose thread is held up by a busy machine.
class ReplyFlood {
public:
  struct Redirect {
    int status;
    QByteArray location;
    qint64 pageBytes = 0;  // the redirect's own page
    // The page is announced but only begun, and never ends: the connection then waits for the
    // client to go on or go away.
    bool pageNeverEnds = false;
  };

  static constexpr int kPauseMs = 250;

  ReplyFlood(qint64 offered, bool announced, QList<Redirect> redirects = {});
  ~ReplyFlood();
  ReplyFlood(const ReplyFlood&) = delete;
  ReplyFlood& operator=(const ReplyFlood&) = delete;

  QUrl url(const QString& path) const;
  // Bytes of the flooding reply written so far.
  qint64 sent() const { return m_sent; }
  // Requests that came, the redirected ones included.
  int requests() const { return m_requests; }
  // The flooding reply has been written whole, or the client went away, or nobody came.
  bool over() const { return m_over; }

private:
  void serve();
  // The next request on `peer` (head and the body it announces), with what came after it kept
  // in `pending`; false when the client went away.
  bool readRequest(int peer, QByteArray& pending);
  void flood(int peer);
  bool sendAll(int fd, const QByteArray& bytes, std::atomic<qint64>* count = nullptr);

  const qint64 m_offered;
  const bool m_announced;
  const QList<Redirect> m_redirects;
  int m_listener = -1;
  quint16 m_port = 0;
  std::mutex m_peerLock;
  int m_peer = -1;
  std::atomic<bool> m_stopping{false};
  std::atomic<qint64> m_sent{0};
  std::atomic<int> m_requests{0};
  std::atomic<bool> m_over{false};
  std::thread m_thread;
};
