/*
 * Runs a Weibo sign-in as an OAuth 2 authorization-code flow. A loopback HTTP listener receives
 * the browser's redirect, and the flow exchanges the code at the configured API base. sendRequest
 * builds one flow with its handlers, and every outcome (grant, error or refused exchange) goes
 * through deliver, which ends the flow so the receiver hears at most one answer per request.
 * handleOpenURL only claims and reports "wb<appKey>" URLs.
 */
#include "platform/social/WeiboComponent.h"

#include "platform/foundation/Config.h"
#include "platform/foundation/Log.h"
#include "platform/net/NetworkAccess.h"

#include <QDesktopServices>
#include <QHostAddress>
#include <QNetworkReply>
#include <QOAuth2AuthorizationCodeFlow>
#include <QOAuthHttpServerReplyHandler>

namespace platform {

WeiboComponent& WeiboComponent::instance() {
  static WeiboComponent* c = new WeiboComponent;
  return *c;
}

QString WeiboComponent::apiBaseUrl() {
  QString base = Config::value("weibo.api_url", "https://api.weibo.com");
  while (base.endsWith('/')) base.chop(1);
  return base;
}

bool WeiboComponent::registerApp(const QString& appKey) {
  m_appKey = appKey;
  return !appKey.isEmpty();
}

QString WeiboComponent::loopbackAddress() const {
  // Empty while no flow runs or its listener is closed.
  if (!m_flow) return QString();
  auto* handler = qobject_cast<QOAuthHttpServerReplyHandler*>(m_flow->replyHandler());
  return handler && handler->isListening() ? handler->callback() : QString();
}

bool WeiboComponent::sendRequest(const AuthorizeRequest& request) {
  if (!isRegistered() || !request.shouldShowWebViewForAuthIfCannotSSO) return false;
  m_last = request;
  // Any earlier flow is ended first, closing its listener.
  endFlow();

  auto* flow = new QOAuth2AuthorizationCodeFlow(this);
  auto* network = new NetworkAccess(flow);
  flow->setNetworkAccessManager(network);
  // Port 0 lets the system pick a free port. The handler and network access are children of the
  // flow, so deleting the flow frees them too.
  auto* handler = new QOAuthHttpServerReplyHandler(QHostAddress::LocalHost, 0, flow);
  if (!handler->isListening()) {
    qCWarning(lcPlatform) << "Weibo: cannot listen on a loopback address for the answer";
    delete flow;
    return false;
  }
  handler->setCallbackText(QStringLiteral("微博授权已完成，请回到 Kelvor。"));
  flow->setReplyHandler(handler);
  const QString base = apiBaseUrl();
  flow->setAuthorizationUrl(QUrl(base + "/oauth2/authorize"));
  flow->setAccessTokenUrl(QUrl(base + "/oauth2/access_token"));
  flow->setClientIdentifier(m_appKey);
  flow->setScope(request.scope);
  m_flow = flow;

  // A browser hook, when set, takes the authorization URL instead of the desktop's browser.
  connect(flow, &QAbstractOAuth::authorizeWithBrowser, this, [this](const QUrl& url) {
    if (m_browser) m_browser(url);
    else QDesktopServices::openUrl(url);
  });
  connect(flow, &QAbstractOAuth::granted, this, [this, flow] {
    Response r;
    r.type = Response::Type::Authorize;
    r.statusCode = Response::Success;
    r.accessToken = flow->token();
    r.refreshToken = flow->refreshToken();
    // The uid comes from the extra fields of the token answer; a missing one leaves userID empty.
    const QVariant uid = flow->extraTokens().value("uid");
    r.userID = uid.toString();
    r.userInfo.insert("uid", uid);
    deliver(r);
  });
  connect(flow, &QAbstractOAuth2::error, this, [this](const QString& error, const QString&, const QUrl&) {
    Response r;
    r.type = Response::Type::Authorize;
    // "access_denied" means the user declined and counts as a cancel; any other error is a
    // refusal.
    r.statusCode = error == "access_denied" ? Response::UserCancel : Response::AuthDeny;
    deliver(r);
  });
  // A refused code exchange ends the sign-in as refused.
  connect(network, &QNetworkAccessManager::finished, this, [this, flow](QNetworkReply* reply) {
    // Only failing replies whose path is the access-token URL's path count. Other replies and
    // successes are left to the flow.
    if (reply->url().path() != flow->accessTokenUrl().path() || reply->error() == QNetworkReply::NoError) return;
    qCWarning(lcPlatform).noquote() << "Weibo: code exchange refused:" << reply->errorString();
    Response r;
    r.type = Response::Type::Authorize;
    r.statusCode = Response::AuthDeny;
    deliver(r);
  });
  // Starts the flow, which emits authorizeWithBrowser with the URL to open.
  flow->grant();
  return true;
}

void WeiboComponent::deliver(const Response& response) {
  // One answer per request; the loopback stops listening with it.
  if (!m_flow) return;
  // Ending the flow before calling the receiver means a receiver that starts a new request from
  // its callback gets a fresh flow that this call does not tear down.
  endFlow();
  if (m_receiver) m_receiver->didReceiveWeiboResponse(response);
}

void WeiboComponent::endFlow() {
  if (!m_flow) return;
  if (auto* handler = qobject_cast<QOAuthHttpServerReplyHandler*>(m_flow->replyHandler())) handler->close();
  // deleteLater, because deliver runs inside the flow's own signals and an immediate delete would
  // destroy the sender mid-emission.
  m_flow->deleteLater();
  m_flow = nullptr;
}

bool WeiboComponent::handleOpenURL(const QUrl& url, Delegate* receiver) {
  Q_UNUSED(receiver);
  // With key "123" the scheme is "wb123". The receiver is not called, and only answerReceived
  // reports the URL.
  if (m_appKey.isEmpty() || url.scheme() != "wb" + m_appKey) return false;
  emit answerReceived(url);
  return true;
}

}  // namespace platform
