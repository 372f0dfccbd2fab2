/*
 * Sends the client's requests through NetworkAccess and turns each reply into one success or
 * failure callback. A request lives in m_running under its id from start until its reply finishes:
 * readyRead moves the bytes into the request's own body and checks the cap on each piece, and both
 * the time-out and the cap end it by aborting the reply, whose finished then reports. finished
 * takes the request out before judging it, so later signals of that reply reach nothing. A large
 * JSON body waits in m_decoding while a pool thread decodes it, and cancel removes a request from
 * either map.
 */
#include "platform/net/HttpClient.h"

#include "platform/foundation/Log.h"
#include "platform/net/JsonReply.h"
#include "platform/net/NetworkAccess.h"

#include <QCoreApplication>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QThreadPool>
#include <QUrlQuery>

namespace platform {

namespace {

// Bools go as "1" or "0", null or unset values as an empty value, anything else as its text, so
// 1.5 becomes "1.5".
QString formValue(const QVariant& v) {
  switch (v.typeId()) {
    case QMetaType::Bool:
      return v.toBool() ? "1" : "0";
    case QMetaType::UnknownType:
    case QMetaType::Nullptr:
      return QString("");
    default:
      return v.toString();
  }
}

// Recurses into nested values and grows the key: {"b": {"c": true}} gives "b[c]" = "1", and ["x",
// "y"] under "d" gives two "d[]" pairs in list order.
void appendPairs(QList<QPair<QString, QString>>& out, const QString& key, const QVariant& v) {
  if (v.typeId() == QMetaType::QVariantMap) {
    const QVariantMap m = v.toMap();
    for (auto it = m.cbegin(); it != m.cend(); ++it) appendPairs(out, key + "[" + it.key() + "]", it.value());
  } else if (v.typeId() == QMetaType::QVariantList || v.typeId() == QMetaType::QStringList) {
    for (const QVariant& e : v.toList()) appendPairs(out, key + "[]", e);
  } else {
    out.append({key, formValue(v)});
  }
}

// The fields flattened to key/value pairs, in key order.
QList<QPair<QString, QString>> formPairs(const QVariantMap& fields) {
  QList<QPair<QString, QString>> pairs;
  for (auto it = fields.cbegin(); it != fields.cend(); ++it) appendPairs(pairs, it.key(), it.value());
  return pairs;
}

// An unknown scheme counts as an invalid address; every error not named here is a plain network
// failure.
HttpError::Kind kindOf(QNetworkReply::NetworkError e) {
  switch (e) {
    case QNetworkReply::ConnectionRefusedError:
      return HttpError::Kind::ConnectionRefused;
    case QNetworkReply::HostNotFoundError:
      return HttpError::Kind::HostNotFound;
    case QNetworkReply::TimeoutError:
      return HttpError::Kind::TimedOut;
    case QNetworkReply::OperationCanceledError:
      return HttpError::Kind::Cancelled;
    case QNetworkReply::ProtocolUnknownError:
      return HttpError::Kind::InvalidUrl;
    case QNetworkReply::TooManyRedirectsError:
      return HttpError::Kind::TooManyRedirects;
    default:
      return HttpError::Kind::Network;
  }
}

// Failures of the connection itself, as opposed to the ones Qt derives from an HTTP status:
// a reply cut off half-way must not be read as a whole one.
bool brokenTransport(QNetworkReply::NetworkError e) {
  // Qt numbers its connection and proxy errors below ContentAccessDenied, so the range takes all
  // of them; errors Qt derives from a status such as 404 fall outside and are judged by the status
  // instead.
  return (e > QNetworkReply::NoError && e < QNetworkReply::ContentAccessDenied) ||
         e == QNetworkReply::ProtocolUnknownError || e == QNetworkReply::ProtocolFailure;
}

bool usable(const QUrl& url) {
  const QString scheme = url.scheme().toLower();
  return url.isValid() && (scheme == "http" || scheme == "https") && !url.host().isEmpty();
}

}  // namespace

HttpClient::HttpClient(QObject* parent) : QObject(parent), m_nam(new NetworkAccess(this)) {}

// Each request is taken out and its reply disconnected, so no callback runs during or after
// destruction.
HttpClient::~HttpClient() { cancelAll(); }

void HttpClient::setPlainGetsFollowAnyHost(bool on) { m_nam->setPlainGetsFollowAnyHost(on); }

QString HttpClient::loggableUrl(const QUrl& url) {
  return url.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo).toString();
}

// Example: {"a": 1, "d": ["x", "y"]} becomes "a=1&d%5B%5D=x&d%5B%5D=y", the brackets escaped too.
QByteArray HttpClient::formEncode(const QVariantMap& fields) {
  QByteArray out;
  for (const auto& [k, v] : formPairs(fields)) {
    if (!out.isEmpty()) out += '&';
    out += QUrl::toPercentEncoding(k) + '=' + QUrl::toPercentEncoding(v);
  }
  return out;
}

HttpClient::RequestId HttpClient::post(const QUrl& url, const QVariantMap& fields, JsonHandler success,
                                       ErrorHandler failure) {
  // A bad address still fails through the callback, posted for later; ids start at 1, so the
  // returned 0 matches no request.
  if (!usable(url)) {
    failSoon(url, HttpError::Kind::InvalidUrl, std::move(failure));
    return 0;
  }
  QNetworkRequest req = request(url);
  req.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded; charset=utf-8");
  Running r;
  r.json = true;
  // POST replies are held to the JSON cap; GET bodies use m_maxBytes instead.
  r.cap = m_maxJsonBytes;
  r.jsonHandler = std::move(success);
  r.failure = std::move(failure);
  r.url = loggableUrl(url);
  return start(m_nam->post(req, formEncode(fields)), std::move(r));
}

HttpClient::RequestId HttpClient::get(const QUrl& url, const QVariantMap& query, BytesHandler success,
                                      ErrorHandler failure) {
  if (!usable(url)) {
    failSoon(url, HttpError::Kind::InvalidUrl, std::move(failure));
    return 0;
  }
  QUrl full = url;
  // The query is flattened as a POST body is and each key and value encoded before it is added to
  // whatever query the address already has.
  if (!query.isEmpty()) {
    QUrlQuery q(url);
    for (const auto& [k, v] : formPairs(query))
      q.addQueryItem(QString::fromLatin1(QUrl::toPercentEncoding(k)), QString::fromLatin1(QUrl::toPercentEncoding(v)));
    full.setQuery(q);
  }
  QNetworkRequest req = request(full);
  Running r;
  r.cap = m_maxBytes;
  r.bytesHandler = std::move(success);
  r.failure = std::move(failure);
  r.url = loggableUrl(url);
  return start(m_nam->get(req), std::move(r));
}

QNetworkRequest HttpClient::request(const QUrl& url) {
  QNetworkRequest req(url);
  req.setHeader(QNetworkRequest::UserAgentHeader, "Kelvor");
  // Plain bodies only: Qt 6.4 cuts large brotli replies short at 4 MiB without an error, and a
  // plain body lets the size cap work on what actually arrives.
  req.setRawHeader("Accept-Encoding", "identity");
  return req;
}

HttpClient::RequestId HttpClient::start(QNetworkReply* reply, Running running) {
  // Ids only grow, so a late timer or decode result for a finished or cancelled id finds nothing.
  const RequestId id = m_nextId++;
  if (m_timeoutMs > 0) running.timer = Scheduler::instance().after(m_timeoutMs, [this, id] { abortFor(id, true); }, this);
  m_running.emplace(id, std::move(running));
  attach(id, reply);
  return id;
}

void HttpClient::attach(RequestId id, QNetworkReply* reply) {
  m_running.at(id).reply = reply;
  // A declared length above the cap ends the request before any body is read, e.g. a
  // Content-Length of 5,000,000 against the 4 MiB JSON cap; with a Content-Encoding the declared
  // length is left unjudged and the counts taken as bytes arrive decide.
  connect(reply, &QNetworkReply::metaDataChanged, this, [this, id, reply] {
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    if (length.isValid() && !reply->hasRawHeader("Content-Encoding")) guardSize(id, 0, length.toLongLong());
  });
  connect(reply, &QNetworkReply::downloadProgress, this,
          [this, id](qint64 received, qint64 total) { guardSize(id, received, total); });
  connect(reply, &QNetworkReply::readyRead, this, [this, id] { takeIn(id); });
  connect(reply, &QNetworkReply::finished, this, [this, id] { finished(id); });
  // So a reply without a Content-Length is counted as it arrives and stops near the cap.
  NetworkAccess::boundReadAhead(reply, kReadAheadBytes);
}

// Posted rather than called, so the failure never runs inside post() or get().
void HttpClient::failSoon(const QUrl& url, HttpError::Kind kind, ErrorHandler failure) {
  HttpError e;
  e.kind = kind;
  e.url = loggableUrl(url);
  Scheduler::instance().post([failure = std::move(failure), e] { if (failure) failure(e); }, this);
}

// Drains the reply at each readyRead and checks the running total with no total known (-1), so a
// body without a Content-Length stops once it passes the cap.
void HttpClient::takeIn(RequestId id) {
  auto it = m_running.find(id);
  if (it == m_running.end() || !it->second.reply) return;
  it->second.body += it->second.reply->readAll();
  guardSize(id, it->second.body.size(), -1);
}

void HttpClient::guardSize(RequestId id, qint64 received, qint64 total) {
  auto it = m_running.find(id);
  // A cap of 0 or below turns the check off.
  if (it == m_running.end() || it->second.cap <= 0) return;
  if (received > it->second.cap || total > it->second.cap) abortFor(id, false);
}

void HttpClient::abortFor(RequestId id, bool timedOut) {
  auto it = m_running.find(id);
  if (it == m_running.end()) return;
  (timedOut ? it->second.timedOut : it->second.tooLarge) = true;
  if (it->second.reply) it->second.reply->abort();  // emits finished, which reports
}

// Erasing first and disconnecting the reply means a later signal of it, even the finished of an
// abort, reaches nothing; deleteLater is used because this can run inside one of the reply's own
// signals.
std::optional<HttpClient::Running> HttpClient::take(RequestId id) {
  auto it = m_running.find(id);
  if (it == m_running.end()) return std::nullopt;
  Running r = std::move(it->second);
  m_running.erase(it);
  Scheduler::instance().cancel(r.timer);
  if (r.reply) {
    r.reply->disconnect(this);
    r.reply->deleteLater();
  }
  return r;
}

void HttpClient::cancel(RequestId id) {
  // Dropping the entry here makes a decode already running on a pool thread find nothing when its
  // result comes back.
  m_decoding.erase(id);
  const std::optional<Running> r = take(id);
  if (r && r->reply) r->reply->abort();
}

void HttpClient::cancelAll() {
  m_decoding.clear();
  while (!m_running.empty()) cancel(m_running.begin()->first);
}

void HttpClient::finished(RequestId id) {
  std::optional<Running> taken = take(id);
  // No entry means the request was cancelled or already reported.
  if (!taken || !taken->reply) return;
  Running& r = *taken;
  QNetworkReply* reply = r.reply;

  HttpError error;
  error.url = r.url;
  const QVariant statusAttr = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  error.status = statusAttr.isValid() ? statusAttr.toInt() : 0;
  const QByteArray contentType = reply->rawHeader("Content-Type");

  bool ok = false;
  QVariant decoded;
  QByteArray body;
  // Checked in order of what ended the request: the client's own time-out and cap first, since
  // their abort also leaves an error on the reply, then a refused redirect, then a broken
  // connection, and only then the status and body.
  if (r.timedOut) {
    error.kind = HttpError::Kind::TimedOut;
  } else if (r.tooLarge) {
    error.kind = HttpError::Kind::TooLarge;
    error.detail = QString("over %1 bytes").arg(r.cap);
  } else if (const std::optional<HttpError::Kind> end = NetworkAccess::redirectEnd(reply)) {
    error.kind = *end;
    if (const QString target = NetworkAccess::redirectTarget(reply); !target.isEmpty()) error.detail = "to " + target;
  } else if (!statusAttr.isValid() || brokenTransport(reply->error())) {
    error.kind = kindOf(reply->error());
    error.detail = reply->errorString();
    // Qt's own texts name the address, query included; keep only the kind then.
    if (error.detail.contains("?")) error.detail.clear();
  } else {
    // Adds what arrived after the last readyRead to what takeIn already held.
    r.body += reply->readAll();
    body = std::move(r.body);
    // Example: a 300 KiB JSON body under the 4 MiB cap is decoded on a pool thread; a body over
    // the cap is decoded here, with the cap handed to decode.
    if (r.json && body.size() > kDecodeAwayBytes && (r.cap <= 0 || body.size() <= r.cap)) {
      decodeAway(id, std::move(r), error.status, contentType, std::move(body));
      return;
    }
    if (r.json) {
      JsonReply::Result res = JsonReply::decode(error.status, contentType, body, m_acceptable, r.cap);
      ok = res.ok;
      decoded = res.value;
      if (!ok) {
        res.error.url = r.url;
        error = res.error;
      }
    } else if (error.status < 200 || error.status > 299) {
      error.kind = HttpError::Kind::BadStatus;
    } else if (r.cap > 0 && body.size() > r.cap) {
      error.kind = HttpError::Kind::TooLarge;
    } else {
      ok = true;
    }
  }
  // Only failures carry the declared type, reduced by JsonReply::mimeType.
  if (!ok) error.contentType = JsonReply::mimeType(contentType);
  deliver(r, ok, error, decoded, body);
}

void HttpClient::decodeAway(RequestId id, Running running, int status, const QByteArray& contentType, QByteArray body) {
  // The worker gets copies of the accepted types and the cap and never touches the client; the
  // request waits in m_decoding meanwhile.
  const QStringList accepted = m_acceptable;
  const qint64 cap = running.cap;
  m_decoding.emplace(id, std::move(running));
  QPointer<HttpClient> self(this);
  QThreadPool::globalInstance()->start([self, id, status, contentType, body = std::move(body), accepted, cap]() mutable {
    JsonReply::Result result = JsonReply::decode(status, contentType, body, accepted, cap);
    // The body is let go on the worker once decoded, before the result travels back.
    body = QByteArray();
    // Queued to the application object, so the result is handled on that object's thread; self is
    // null if the client was destroyed meanwhile, and then nothing runs.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [self, id, contentType, result = std::move(result)] {
          if (!self) return;
          auto it = self->m_decoding.find(id);
          if (it == self->m_decoding.end()) return;  // cancelled meanwhile
          Running r = std::move(it->second);
          self->m_decoding.erase(it);
          HttpError error = result.error;
          error.url = r.url;
          if (!result.ok) error.contentType = JsonReply::mimeType(contentType);
          // No bytes go with it: a JSON request's handler gets only the decoded value.
          self->deliver(r, result.ok, error, result.value, QByteArray());
        },
        Qt::QueuedConnection);
  });
}

void HttpClient::deliver(Running& r, bool ok, const HttpError& error, const QVariant& decoded, const QByteArray& body) {
  // The handler may destroy this client; nothing of it is touched after the call.
  if (!ok) {
    qCDebug(lcNet).noquote() << "HTTP request failed:" << error.description();
    if (r.failure) r.failure(error);
  } else if (r.json) {
    if (r.jsonHandler) r.jsonHandler(decoded);
  } else if (r.bytesHandler) {
    r.bytesHandler(body);
  }
}

}  // namespace platform
