#include "platform/net/NetworkAccess.h"

#include "platform/foundation/Log.h"
#include "platform/net/HopByHopReply.h"

#include <QNetworkReply>
#include <QNetworkRequest>

namespace platform {

namespace {

constexpr const char* kEndProperty = "kelvorRedirectEnd";
constexpr const char* kTargetProperty = "kelvorRedirectTarget";
// What a request set out with, carried by every hop.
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
bool isRedirectStatus(int status) {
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

// Redirects are checked hop by hop (checkRedirect); what is left here marks what the request set
// out with, and keeps the cookies of a request that may go to other hosts to itself.
QNetworkReply* NetworkAccess::createRequest(Operation op, const QNetworkRequest& original, QIODevice* outgoingData) {
  QNetworkRequest request(original);
  const bool anyHost = m_plainGetsAnyHost && isPlainGet(op, original, outgoingData);
  // What the request set out with, carried by every hop and checked at each.
  request.setAttribute(kStartAttribute, request.url());
  request.setAttribute(kAnyHostAttribute, anyHost);
  request.setMaximumRedirectsAllowed(kMaxRedirects);
  if (anyHost) {
    // A host it is handed on to hears nothing of the others: Qt's cookie jar would otherwise
    // give each hop the cookies it keeps for that host and keep what it sets.
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
  }
  return new HopByHopReply(this, op, request, outgoingData);
}

QNetworkReply* NetworkAccess::send(Operation op, const QNetworkRequest& hop, QIODevice* body) {
  QNetworkRequest request(hop);
  // Qt never follows a redirect itself: a hop that is one ends with its headers, and the reply
  // that sent it decides (and under any other policy Qt would send on, bound-less, unchecked).
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  return QNetworkAccessManager::createRequest(op, request, body);
}

bool NetworkAccess::isRedirect(const QNetworkReply* reply) {
  return isRedirectStatus(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt());
}

NetworkAccess::Redirect NetworkAccess::checkRedirect(const QNetworkReply* hop) {
  const QNetworkRequest& sent = hop->request();
  const QUrl from = sent.url();
  // The checks, and their order, are those of Qt's own following; the address is checked hop
  // by hop, against where the request is now as well as where it set out.
  QUrl target = QUrl::fromEncoded(hop->rawHeader("Location"));
  if (!target.isValid()) return {HttpError::Kind::InvalidUrl, QUrl()};
  if (sent.maximumRedirectsAllowed() <= 0) return {HttpError::Kind::TooManyRedirects, QUrl()};
  if (target.isRelative()) target = from.resolved(target);
  const QString scheme = target.scheme().toLower();
  if (scheme != "http" && scheme != "https") return {HttpError::Kind::InvalidUrl, target};
  const QUrl start = sent.attribute(kStartAttribute).toUrl();
  if (!mayRedirect(start, from, target, sent.attribute(kAnyHostAttribute).toBool()))
    return {HttpError::Kind::RedirectRefused, target};
  return {std::nullopt, target};
}

NetworkAccess::Hop NetworkAccess::nextHop(const QNetworkReply* hop, const QUrl& target) {
  const QNetworkRequest& sent = hop->request();
  Hop next{hop->operation(), sent};
  next.request.setUrl(target);
  next.request.setMaximumRedirectsAllowed(sent.maximumRedirectsAllowed() - 1);
  // Cookies are looked up anew for the new address (unless the request takes none), and the
  // length is that of what is sent there.
  next.request.setHeader(QNetworkRequest::CookieHeader, QVariant());
  next.request.setHeader(QNetworkRequest::ContentLengthHeader, QVariant());
  const int status = hop->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  if (next.op == HeadOperation || next.op == GetOperation) return next;
  if (status == 307 || status == 308) {
    next.resendsBody = next.op != DeleteOperation;
  } else {
    next.op = GetOperation;
    next.request.setHeader(QNetworkRequest::ContentTypeHeader, QVariant());
  }
  return next;
}

void NetworkAccess::noteRedirectEnd(QNetworkReply* reply, HttpError::Kind kind, const QUrl& from, const QUrl& target) {
  reply->setProperty(kEndProperty, int(kind));
  if (!target.isEmpty()) reply->setProperty(kTargetProperty, origin(target));
  if (kind == HttpError::Kind::RedirectRefused)
    qCWarning(lcNet).noquote() << "redirect from" << origin(from) << "to" << origin(target) << "refused";
}

}  // namespace platform
