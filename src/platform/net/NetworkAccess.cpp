#include "platform/net/NetworkAccess.h"

#include "platform/foundation/Log.h"

#include <QNetworkReply>
#include <QNetworkRequest>

#include <memory>

namespace platform {

namespace {

constexpr const char* kEndProperty = "kelvorRedirectEnd";
constexpr const char* kTargetProperty = "kelvorRedirectTarget";
// What a request set out with, carried by every hop a manager sends on itself.
constexpr auto kStartAttribute = QNetworkRequest::Attribute(QNetworkRequest::User + 0x4b10);
constexpr auto kAnyHostAttribute = QNetworkRequest::Attribute(QNetworkRequest::User + 0x4b11);

int defaultPort(const QString& scheme) {
  if (scheme == "http") return 80;
  if (scheme == "https") return 443;
  return -1;
}

// What may be said of an address without its path, query or user.
QString origin(const QUrl& url) {
  return url.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo).toString();
}

// The statuses Qt follows as redirects.
bool isRedirect(int status) {
  return status == 301 || status == 302 || status == 303 || status == 305 || status == 307 || status == 308;
}

}  // namespace

NetworkAccess::NetworkAccess(QObject* parent) : QNetworkAccessManager(parent) {}

bool NetworkAccess::sameOrigin(const QUrl& a, const QUrl& b) {
  const QString scheme = a.scheme().toLower();
  return scheme == b.scheme().toLower() && a.host().compare(b.host(), Qt::CaseInsensitive) == 0 &&
         a.port(defaultPort(scheme)) == b.port(defaultPort(scheme));
}

bool NetworkAccess::mayRedirect(const QUrl& start, const QUrl& from, const QUrl& to, bool anyHost) {
  if (!anyHost) return sameOrigin(start, to);
  const QString scheme = to.scheme().toLower();
  return !to.host().isEmpty() && (scheme == "https" || (scheme == "http" && from.scheme().toLower() == "http"));
}

std::optional<HttpError::Kind> NetworkAccess::redirectEnd(const QNetworkReply* reply) {
  const QVariant kind = reply ? reply->property(kEndProperty) : QVariant();
  if (!kind.isValid()) return std::nullopt;
  return HttpError::Kind(kind.toInt());
}

QString NetworkAccess::redirectTarget(const QNetworkReply* reply) {
  return reply ? reply->property(kTargetProperty).toString() : QString();
}

QString NetworkAccess::refusedRedirect(const QNetworkReply* reply) {
  return redirectEnd(reply) == HttpError::Kind::RedirectRefused ? redirectTarget(reply) : QString();
}

QString NetworkAccess::redirectFailure(const QNetworkReply* reply) {
  if (const QString target = refusedRedirect(reply); !target.isEmpty())
    return HttpError::kindName(HttpError::Kind::RedirectRefused) + ": " + target;
  if (reply && (reply->error() == QNetworkReply::TooManyRedirectsError ||
                redirectEnd(reply) == HttpError::Kind::TooManyRedirects))
    return HttpError::kindName(HttpError::Kind::TooManyRedirects);
  return QString();
}

bool NetworkAccess::isPlainGet(Operation op, const QNetworkRequest& request, const QIODevice* body) {
  const QUrl& url = request.url();
  return op == GetOperation && !body && !url.hasQuery() && url.userInfo().isEmpty() &&
         !request.hasRawHeader("Authorization") && !request.hasRawHeader("Proxy-Authorization") &&
         !request.hasRawHeader("Cookie") && !request.header(QNetworkRequest::CookieHeader).isValid();
}

void NetworkAccess::boundReadAhead(QNetworkReply* reply, qint64 bytes) {
  reply->setReadBufferSize(bytes);
  QMetaObject::invokeMethod(reply, [reply, bytes] { reply->setReadBufferSize(bytes); }, Qt::QueuedConnection);
}

QNetworkReply* NetworkAccess::createRequest(Operation op, const QNetworkRequest& original, QIODevice* outgoingData) {
  QNetworkRequest request(original);
  if (!request.attribute(kStartAttribute).isValid()) {  // not a hop sent on by followRedirect
    const bool anyHost = m_plainGetsAnyHost && isPlainGet(op, original, outgoingData);
    request.setAttribute(kStartAttribute, request.url());
    request.setAttribute(kAnyHostAttribute, anyHost);
    request.setMaximumRedirectsAllowed(kMaxRedirects);
    if (anyHost) {
      // A host it is handed on to hears nothing of the others.
      request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
      request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    }
  }
  if (m_followsItself) {
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    return QNetworkAccessManager::createRequest(op, request, outgoingData);
  }
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
  QNetworkReply* reply = QNetworkAccessManager::createRequest(op, request, outgoingData);
  const QUrl start = request.url();
  const bool anyHost = request.attribute(kAnyHostAttribute).toBool();
  auto from = std::make_shared<QUrl>(start);
  // Asked before anything goes to the new address. (Under the other policies Qt has already set
  // out for it when it tells of the redirect.)
  connect(reply, &QNetworkReply::redirected, reply, [reply, start, from, anyHost](const QUrl& target) {
    if (mayRedirect(start, *from, target, anyHost)) {
      *from = target;
      emit reply->redirectAllowed();
      // Qt 6.4 ties this signal to its next hop anew at every hop, so a second hop would be
      // set out on twice and the request would break; the tie it has used is dropped.
      disconnect(reply, &QNetworkReply::redirectAllowed, reply, nullptr);
      return;
    }
    endRedirect(reply, HttpError::Kind::RedirectRefused, *from, target);
  });
  return reply;
}

QNetworkReply* NetworkAccess::followRedirect(QNetworkReply* reply, const QObject* listener, const QByteArray& body) {
  const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  if (!isRedirect(status)) return reply;
  const QNetworkRequest sent = reply->request();
  const QUrl from = sent.url();
  // The checks, and their order, are those of Qt's own following; the address is checked hop
  // by hop, against where the request is now as well as where it set out.
  QUrl target = QUrl::fromEncoded(reply->rawHeader("Location"));
  std::optional<HttpError::Kind> end;
  if (!target.isValid()) {
    end = HttpError::Kind::InvalidUrl;
    target = QUrl();
  } else if (sent.maximumRedirectsAllowed() <= 0) {
    end = HttpError::Kind::TooManyRedirects;
  } else {
    if (target.isRelative()) target = from.resolved(target);
    const QString scheme = target.scheme().toLower();
    const QUrl start = sent.attribute(kStartAttribute).toUrl();
    if (scheme != "http" && scheme != "https")
      end = HttpError::Kind::InvalidUrl;
    else if (!mayRedirect(start, from, target, sent.attribute(kAnyHostAttribute).toBool()))
      end = HttpError::Kind::RedirectRefused;
  }
  if (end) {
    endRedirect(reply, *end, from, end == HttpError::Kind::TooManyRedirects ? QUrl() : target);
    return nullptr;
  }

  QNetworkRequest next(sent);
  next.setUrl(target);
  next.setMaximumRedirectsAllowed(sent.maximumRedirectsAllowed() - 1);
  // Cookies are looked up anew for the new address (unless the request takes none), and the
  // length is that of what is sent there.
  next.setHeader(QNetworkRequest::CookieHeader, QVariant());
  next.setHeader(QNetworkRequest::ContentLengthHeader, QVariant());
  const qint64 readAhead = reply->readBufferSize();
  const Operation op = reply->operation();
  // Its page is never read, however large: the reply ends unheard.
  if (listener) reply->disconnect(listener);
  reply->abort();
  reply->deleteLater();

  QNetworkReply* hop = nullptr;
  if (op == HeadOperation) {
    hop = head(next);
  } else if (op == GetOperation || (status != 307 && status != 308)) {
    if (op != GetOperation) next.setHeader(QNetworkRequest::ContentTypeHeader, QVariant());
    hop = get(next);
  } else if (op == PostOperation) {
    hop = post(next, body);
  } else if (op == PutOperation) {
    hop = put(next, body);
  } else if (op == DeleteOperation) {
    hop = deleteResource(next);
  } else {
    hop = sendCustomRequest(next, sent.attribute(QNetworkRequest::CustomVerbAttribute).toByteArray(), body);
  }
  if (readAhead > 0) boundReadAhead(hop, readAhead);
  return hop;
}

void NetworkAccess::endRedirect(QNetworkReply* reply, HttpError::Kind kind, const QUrl& from, const QUrl& target) {
  reply->setProperty(kEndProperty, int(kind));
  if (!target.isEmpty()) reply->setProperty(kTargetProperty, origin(target));
  if (kind == HttpError::Kind::RedirectRefused)
    qCWarning(lcNet).noquote() << "redirect from" << origin(from) << "to" << origin(target) << "refused";
  reply->abort();  // emits finished
}

}  // namespace platform
