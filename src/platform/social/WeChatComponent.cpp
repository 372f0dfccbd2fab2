/*
 * Keeps the registered app id, the latest sign-in request and the image messages handed over, and
 * turns URLs opened with the app id as scheme into answers for a delegate. sendReq records the
 * request whose state handleOpenURL later checks, and a matching sign-in answer clears it, so each
 * request is answered at most once.
 */
#include "platform/social/WeChatComponent.h"

#include "platform/foundation/Config.h"
#include "platform/foundation/Log.h"

#include <QUrlQuery>

namespace platform {

WeChatComponent& WeChatComponent::instance() {
  static WeChatComponent* c = new WeChatComponent;
  return *c;
}

bool WeChatComponent::registerApp(const QString& appId) {
  m_appId = appId;
  return !appId.isEmpty();
}

bool WeChatComponent::sendReq(const SendAuthReq& req) {
  // A refused request records and emits nothing, so an earlier pending request stays pending.
  if (!isRegistered() || !isWXAppInstalled() || req.state.isEmpty()) return false;
  m_pending = req;
  emit authRequestSent(req);
  return true;
}

bool WeChatComponent::handleOpenURL(const QUrl& url, Delegate* receiver) {
  if (m_appId.isEmpty() || url.scheme() != m_appId) return false;
  emit answerReceived(url);
  const QUrlQuery query(url);
  BaseResp resp;
  // A missing or non-numeric errCode reads as 0.
  resp.errCode = query.queryItemValue("errCode").toInt();
  if (url.host() == "oauth") {
    resp.type = BaseResp::Type::Auth;
    resp.code = query.queryItemValue("code", QUrl::FullyDecoded);
    resp.state = query.queryItemValue("state", QUrl::FullyDecoded);
    // An answer to a request this app did not make (or made before the latest) is not taken.
    if (!m_pending || resp.state != m_pending->state) {
      qCWarning(lcPlatform) << "WeChat: sign-in answer without a matching request dropped";
      return true;
    }
    // Cleared here, so the same answer arriving twice is dropped the second time.
    m_pending.reset();
  }
  // Answers on any host other than "oauth" reach the receiver as type Other with only errCode set.
  if (receiver) receiver->onResp(resp);
  return true;
}

bool WeChatComponent::isWXAppInstalled() const {
  if (m_installedOverride >= 0) return m_installedOverride == 1;
  return Config::value("wechat.installed", "0") == "1";
}

bool WeChatComponent::sendImageMessage(const ImageMessage& message) {
  if (!isRegistered() || !isWXAppInstalled()) return false;
  if (message.bText || message.imageData.isEmpty()) return false;
  if (message.scene != WXSceneSession && message.scene != WXSceneTimeline) return false;
  m_sent.append(message);
  return true;
}

}  // namespace platform
