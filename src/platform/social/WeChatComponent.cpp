#include "platform/social/WeChatComponent.h"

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

}  // namespace platform
