#include "platform/net/NetworkAccess.h"

#include "platform/foundation/Log.h"
#include "platform/net/HttpError.h"

#include <QNetworkReply>
#include <QNetworkRequest>

#include <memory>

namespace platform {

namespace {

constexpr const char* kRefusedProperty = "kelvorRefusedRedirect";

int defaultPort(const QString& scheme) {
  if (scheme == "http") return 80;
  if (scheme == "https") return 443;
  return -1;
}

// What may be said of an address without its path, query or user.
QString origin(const QUrl& url) {
  return url.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo).toString();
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

QString NetworkAccess::refusedRedirect(const QNetworkReply* reply) {
  return reply ? reply->property(kRefusedProperty).toString() : QString();
}

QString NetworkAccess::redirectFailure(const QNetworkReply* reply) {
  if (const QString target = refusedRedirect(reply); !target.isEmpty())
    return HttpError::kindName(HttpError::Kind::RedirectRefused) + ": " + target;
  if (reply && reply->error() == QNetworkReply::TooManyRedirectsError)
    return HttpError::kindName(HttpError::Kind::TooManyRedirects);
  return QString();
}

bool NetworkAccess::isPlainGet(Operation op, const QNetworkRequest& request, const QIODevice* body) {
  const QUrl& url = request.url();
  return op == GetOperation && !body && !url.hasQuery() && url.userInfo().isEmpty() &&
         !request.hasRawHeader("Authorization") && !request.hasRawHeader("Proxy-Authorization") &&
         !request.hasRawHeader("Cookie") && !request.header(QNetworkRequest::CookieHeader).isValid();
}

QNetworkReply* NetworkAccess::createRequest(Operation op, const QNetworkRequest& original, QIODevice* outgoingData) {
  QNetworkRequest request(original);
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
  request.setMaximumRedirectsAllowed(kMaxRedirects);
  const bool anyHost = m_plainGetsAnyHost && isPlainGet(op, original, outgoingData);
  if (anyHost) {
    // A host it is handed on to hears nothing of the others.
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
  }
  QNetworkReply* reply = QNetworkAccessManager::createRequest(op, request, outgoingData);
  const QUrl start = request.url();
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
    reply->setProperty(kRefusedProperty, origin(target));
    qCWarning(lcNet).noquote() << "redirect from" << origin(*from) << "to" << origin(target) << "refused";
    reply->abort();
  });
  return reply;
}

}  // namespace platform
