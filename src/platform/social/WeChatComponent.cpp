#include "platform/social/WeChatComponent.h"

#include "platform/foundation/Config.h"

namespace platform {

WeChatComponent& WeChatComponent::instance() {
  static WeChatComponent* c = new WeChatComponent;
  return *c;
}

bool WeChatComponent::registerApp(const QString& appId) {
  m_appId = appId;
  return !appId.isEmpty();
}

bool WeChatComponent::handleOpenURL(const QUrl& url, QObject* receiver) {
  Q_UNUSED(receiver);
  if (m_appId.isEmpty() || url.scheme() != m_appId) return false;
  emit answerReceived(url);
  return true;
}

bool WeChatComponent::isWXAppInstalled() const {
  if (m_installedOverride >= 0) return m_installedOverride == 1;
  return Config::value("wechat.installed", "1") != "0";
}

bool WeChatComponent::sendImageMessage(const ImageMessage& message) {
  if (!isRegistered() || !isWXAppInstalled()) return false;
  if (message.bText || message.imageData.isEmpty()) return false;
  if (message.scene != WXSceneSession && message.scene != WXSceneTimeline) return false;
  m_sent.append(message);
  return true;
}

}  // namespace platform
