// The HTTP client against a server that may answer anything: whatever status line, headers and
// body come back, and however the connection ends, exactly one of the request's callbacks
// runs, and a success never hands over more than the size cap allows.
// Byte 0: bit 0 a POST (JSON reply) or a GET (raw bytes); bits 1-3 the size cap. The rest is
// the server's whole answer to the input's first request, after which it closes the connection.
// A request after that (a redirect the client follows) gets a small fixed reply: answering every
// hop with the same redirect made each such input a chain of Qt's 50 allowed hops, a connection
// each, and most of the campaign's time.
#include "FuzzSupport.h"
#include "platform/net/HttpClient.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include <cstdint>
#include <cstdlib>

using platform::HttpClient;
using platform::HttpError;

namespace {

// A loopback server that answers the input's first request with the current answer, any later
// one with a fixed reply, and hangs up.
class AnsweringServer : public QTcpServer {
public:
  QByteArray answer;
  int served = 0;

  AnsweringServer() {
    connect(this, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket* s = nextPendingConnection()) {
        connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
        connect(s, &QTcpSocket::readyRead, s, [this, s] {
          s->setProperty("request", s->property("request").toByteArray() + s->readAll());
          // The client's requests carry no body, so the head's end is the request's end.
          if (!s->property("request").toByteArray().contains("\r\n\r\n") || s->property("answered").toBool()) return;
          s->setProperty("answered", true);
          static const QByteArray later("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n{}");
          s->write(served++ == 0 ? answer : later);
          s->disconnectFromHost();
        });
      }
    });
    check(listen(QHostAddress::LocalHost, 0));
  }
};

struct World {
  QCoreApplication* app;
  AnsweringServer* server;
  HttpClient* client;
};

World& world() {
  static World w = [] {
    setUpFuzzProcess();
    static int argc = 1;
    static char name[] = "fuzz_HttpClientFuzz";
    static char* argv[] = {name, nullptr};
    World made;
    made.app = new QCoreApplication(argc, argv);
    made.server = new AnsweringServer;
    made.client = new HttpClient;
    // Qt never finishes some cut-off replies (a chunked body whose connection closes); the
    // client's own time-out ends those, kept short here so they cost little.
    made.client->setTimeoutMs(50);
    return made;
  }();
  return w;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  World& w = world();
  if (size < 1) return 0;
  static const qint64 caps[] = {0, 1, 16, 100, 1024, 65536, 1 << 20, HttpClient::kDefaultMaxJsonBytes};
  const bool json = data[0] & 1;
  const qint64 cap = caps[(data[0] >> 1) & 7];
  w.server->answer = QByteArray(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
  w.server->served = 0;
  w.client->setMaxJsonBytes(cap);
  w.client->setMaxBytes(cap);

  static int request = 0;
  const int mine = ++request;
  int answers = 0;
  QEventLoop loop;
  auto answered = [&answers, &loop, mine] {
    check(mine == request);  // nothing arrives for a request that already had its answer
    ++answers;
    loop.quit();
  };
  const QUrl url(QString("http://127.0.0.1:%1/app/user/login").arg(w.server->serverPort()));
  auto failure = [answered](const HttpError& e) {
    (void)e.description();
    answered();
  };
  if (json) {
    w.client->post(url, {}, [answered](const QVariant&) { answered(); }, failure);
  } else {
    w.client->get(url, {}, [answered, cap](const QByteArray& body) {
      check(cap <= 0 || body.size() <= cap);
      answered();
    }, failure);
  }
  loop.exec();
  check(answers == 1 && w.client->runningCount() == 0);
  // Each input leaves nothing behind: the finished reply and its socket go now, not on a later
  // input, so the leak check after each run seldom has a reason to scan.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  return 0;
}
