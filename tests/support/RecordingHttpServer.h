#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QMap>
#include <QSslConfiguration>
#include <QTcpServer>
#include <QUrl>

#include <memory>

class QTcpSocket;

// A bare HTTP server on a loopback address, for tests of what a client sends where: it answers
// each request by its path with a fixed reply (404 when none is set), closes the connection, and
// records every request and every connection, whether a request came on it or not.
class RecordingHttpServer : public QObject {
public:
  struct Request {
    QByteArray method;
    QByteArray path;  // without the query
    QByteArray body;
    QByteArray head;  // the header lines as sent, after the request line
  };

  explicit RecordingHttpServer(const QHostAddress& address = QHostAddress::LocalHost, QObject* parent = nullptr);
  // The same over TLS, presenting `tls` (support/LoopbackTls.h); a connection counts once its
  // handshake is done.
  RecordingHttpServer(const QHostAddress& address, const QSslConfiguration& tls, QObject* parent = nullptr);

  bool isListening() const { return m_server->isListening(); }
  quint16 port() const { return m_server->serverPort(); }
  // "http://<address>:<port><path>", "https://…" over TLS.
  QUrl url(const QString& path) const;

  // Answers `path` with `status`, the header lines `headers` ("Name: value\r\n" each; the type
  // is text/html unless they say otherwise) and `body`. With `announced` above the body's size,
  // that length is announced and the rest never comes: the connection is held open.
  void answer(const QByteArray& path, int status, const QByteArray& headers, const QByteArray& body = {},
              qint64 announced = -1);
  // Answers `path` with a redirect of `status` to `location`.
  void redirect(const QByteArray& path, int status, const QByteArray& location);

  const QList<Request>& requests() const { return m_requests; }
  int connections() const { return m_connections; }

private:
  struct Reply {
    int status = 404;
    QByteArray headers;
    QByteArray body;
    qint64 announced = -1;
  };
  void serve(QTcpSocket* socket);

  std::unique_ptr<QTcpServer> m_server;
  QMap<QByteArray, Reply> m_replies;
  QList<Request> m_requests;
  int m_connections = 0;
};
