/*
 * Buffers whatever arrives on a socket in its "received" property until a full request head and
 * its Content-Length body are in. It then records the request and writes the reply set for that
 * path. The "answered" property limits this to the first complete request on a connection. Every
 * reply says Connection: close, and sockets delete themselves when they disconnect.
 */
#include "support/RecordingHttpServer.h"

#include <QSslServer>
#include <QTcpSocket>

RecordingHttpServer::RecordingHttpServer(const QHostAddress& address, QObject* parent)
    : RecordingHttpServer(address, QSslConfiguration(), parent) {}

RecordingHttpServer::RecordingHttpServer(const QHostAddress& address, const QSslConfiguration& tls, QObject* parent)
    : QObject(parent) {
  // A null configuration means plain TCP; otherwise QSslServer performs the handshake before
  // handing over the socket.
  if (tls.isNull()) {
    m_server = std::make_unique<QTcpServer>();
  } else {
    auto server = std::make_unique<QSslServer>();
    server->setSslConfiguration(tls);
    m_server = std::move(server);
  }
  // Over TLS, a connection is pending once its handshake is done.
  connect(m_server.get(), &QTcpServer::pendingConnectionAvailable, this, [this] {
    while (QTcpSocket* s = m_server->nextPendingConnection()) {
      ++m_connections;
      connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
      connect(s, &QTcpSocket::readyRead, this, [this, s] { serve(s); });
      // Bytes that arrived before readyRead was connected raise no new signal, so they are served
      // here.
      if (s->bytesAvailable() > 0) serve(s);  // what came with the handshake
    }
  });
  // Port 0 lets the system pick a free port, which port() reports once the server is listening.
  m_server->listen(address, 0);
}

QUrl RecordingHttpServer::url(const QString& path) const {
  // The scheme follows the kind of server made in the constructor.
  const QString scheme = qobject_cast<QSslServer*>(m_server.get()) ? "https" : "http";
  return QUrl(QString("%1://%2:%3%4").arg(scheme, m_server->serverAddress().toString()).arg(port()).arg(path));
}

void RecordingHttpServer::answer(const QByteArray& path, int status, const QByteArray& headers, const QByteArray& body,
                                 qint64 announced) {
  m_replies.insert(path, {status, headers, body, announced});
}

void RecordingHttpServer::redirect(const QByteArray& path, int status, const QByteArray& location) {
  answer(path, status, "Location: " + location + "\r\n");
}

void RecordingHttpServer::serve(QTcpSocket* socket) {
  QByteArray data = socket->property("received").toByteArray() + socket->readAll();
  socket->setProperty("received", data);
  const qsizetype headEnd = data.indexOf("\r\n\r\n");
  // Returns until the blank line that ends the head has arrived. Data that comes after an answer
  // is still appended but never served.
  if (headEnd < 0 || socket->property("answered").toBool()) return;
  const QList<QByteArray> lines = data.left(headEnd).split('\n');
  qsizetype length = 0;
  for (const QByteArray& line : lines.mid(1)) {
    const qsizetype colon = line.indexOf(':');
    if (colon > 0 && line.left(colon).trimmed().toLower() == "content-length") length = line.mid(colon + 1).trimmed().toLongLong();
  }
  // Example: a head ending at offset 100 with Content-Length 5 needs 100 + 4 + 5 = 109 bytes
  // before it is answered.
  if (data.size() < headEnd + 4 + length) return;
  socket->setProperty("answered", true);

  const QList<QByteArray> start = lines.value(0).trimmed().split(' ');
  Request request;
  request.method = start.value(0);
  request.path = start.value(1).split('?').value(0);
  request.body = data.mid(headEnd + 4, length);
  request.head = lines.mid(1).join('\n');
  m_requests.append(request);

  // A path with no answer set gets a default Reply: status 404, no headers and an empty body.
  const Reply reply = m_replies.value(request.path);
  const bool typed = reply.headers.toLower().contains("content-type:");
  // An announced length below the body's size is raised to it. Above it, the body falls short, and
  // the socket stays open, because it is closed only when the whole announced body was written.
  const qint64 announced = std::max<qint64>(reply.announced, reply.body.size());
  socket->write("HTTP/1.1 " + QByteArray::number(reply.status) + " Answer\r\n" + reply.headers +
                (typed ? "" : "Content-Type: text/html\r\n") + "Content-Length: " + QByteArray::number(announced) +
                "\r\nConnection: close\r\n\r\n" + reply.body);
  if (announced == reply.body.size()) socket->disconnectFromHost();
}
