#pragma once

#include "platform/foundation/Scheduler.h"
#include "platform/net/HttpError.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <map>
#include <optional>

class QNetworkReply;
class QNetworkRequest;

namespace platform {

class NetworkAccess;

// HTTP client for the application server (form-encoded POST, JSON reply accepted only with the
// content types set here: "text/html" by default) and for the sign-in services' web interfaces
// (GET, raw bytes back). Redirects are followed only within the address's own scheme, host and
// port (NetworkAccess), except a media client's plain GETs; each hop is a request of its own,
// held to the same read-ahead bound and size cap, and a redirect's own page is never read.
// Callbacks run on the thread that made the client (the main thread), never from inside the
// call that started the request, and exactly one of them runs per request — unless the request
// is cancelled or the client is destroyed first, then none.
// Time-outs run on the Scheduler, so tests drive them with the virtual clock.
class HttpClient : public QObject {
  Q_OBJECT
public:
  using RequestId = quint64;
  // The decoded reply: QVariantMap for an object, QVariantList for an array, a null QVariant
  // for an empty body or JSON null.
  using JsonHandler = std::function<void(const QVariant& reply)>;
  using BytesHandler = std::function<void(const QByteArray& body)>;
  using ErrorHandler = std::function<void(const HttpError& error)>;

  static constexpr int kDefaultTimeoutMs = 60000;
  static constexpr qint64 kDefaultMaxJsonBytes = 4 * 1024 * 1024;
  static constexpr qint64 kDefaultMaxBytes = 32 * 1024 * 1024;

  explicit HttpClient(QObject* parent = nullptr);
  ~HttpClient() override;

  // Content types a POST reply may be declared with (compared without parameters, case
  // insensitive). An empty list accepts any.
  void setAcceptableContentTypes(const QStringList& types) { m_acceptable = types; }
  QStringList acceptableContentTypes() const { return m_acceptable; }
  // Whole-request time-out; 0 switches it off.
  void setTimeoutMs(int ms) { m_timeoutMs = ms; }
  int timeoutMs() const { return m_timeoutMs; }
  // Size caps for JSON replies and for raw GET bodies; larger replies are cut off as TooLarge.
  void setMaxJsonBytes(qint64 bytes) { m_maxJsonBytes = bytes; }
  void setMaxBytes(qint64 bytes) { m_maxBytes = bytes; }
  // For a client of public media: its GETs without a query may follow redirects to other hosts
  // (NetworkAccess::setPlainGetsFollowAnyHost). Off by default.
  void setPlainGetsFollowAnyHost(bool on);

  // POSTs `fields` form-encoded to `url` and decodes the reply as JSON.
  RequestId post(const QUrl& url, const QVariantMap& fields, JsonHandler success, ErrorHandler failure);
  // GETs `url` with `query` added to its query; any 2xx reply is handed over as raw bytes.
  RequestId get(const QUrl& url, const QVariantMap& query, BytesHandler success, ErrorHandler failure);

  // Stops a request; none of its callbacks runs.
  void cancel(RequestId id);
  void cancelAll();
  // Requests not handled yet, those whose reply is being decoded included.
  int runningCount() const { return int(m_running.size() + m_decoding.size()); }
  // JSON replies larger than this are decoded on a worker thread, so a big one never holds up
  // the thread the callbacks run on; the callbacks still run there.
  static constexpr qint64 kDecodeAwayBytes = 256 * 1024;
  // What Qt's network thread may read of a reply ahead of this thread: past it, it leaves the
  // rest in the socket until this thread has taken what it holds.
  static constexpr qint64 kReadAheadBytes = 1024 * 1024;

  // "a=1&b=x%20y": keys in order, values percent-escaped as UTF-8; nested dictionaries become
  // "key[sub]", lists "key[]".
  static QByteArray formEncode(const QVariantMap& fields);
  // Scheme, host, port and path of `url`: what may appear in logs.
  static QString loggableUrl(const QUrl& url);

private:
  struct Running {
    QPointer<QNetworkReply> reply;
    Scheduler::TimerId timer = 0;
    bool json = false;
    qint64 cap = 0;
    JsonHandler jsonHandler;
    BytesHandler bytesHandler;
    ErrorHandler failure;
    QString url;
    // What has arrived so far: taken from the reply as it comes, so the reply's own buffer
    // stays small and the cap is checked on every piece.
    QByteArray body;
    bool timedOut = false;
    bool tooLarge = false;
  };

  static QNetworkRequest request(const QUrl& url);
  RequestId start(QNetworkReply* reply, Running running);
  // Makes `reply` the one request `id` hears.
  void attach(RequestId id, QNetworkReply* reply);
  void failSoon(const QUrl& url, HttpError::Kind kind, ErrorHandler failure);
  // Removes a request from the running ones: its timer stops and its reply is let go (to be
  // deleted later, no longer heard).
  std::optional<Running> take(RequestId id);
  void finished(RequestId id);
  void decodeAway(RequestId id, Running running, int status, const QByteArray& contentType, QByteArray body);
  void deliver(Running& running, bool ok, const HttpError& error, const QVariant& decoded, const QByteArray& body);
  void takeIn(RequestId id);
  void guardSize(RequestId id, qint64 received, qint64 total);
  void abortFor(RequestId id, bool timedOut);

  // Requests whose reply is being decoded away from this thread.
  std::map<RequestId, Running> m_decoding;
  NetworkAccess* m_nam;
  QStringList m_acceptable{"text/html"};
  int m_timeoutMs = kDefaultTimeoutMs;
  qint64 m_maxJsonBytes = kDefaultMaxJsonBytes;
  qint64 m_maxBytes = kDefaultMaxBytes;
  RequestId m_nextId = 1;
  std::map<RequestId, Running> m_running;
};

}  // namespace platform
