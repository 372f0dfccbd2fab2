#include "platform/social/WeiboComponent.h"

namespace platform {

WeiboComponent& WeiboComponent::instance() {
  static WeiboComponent* c = new WeiboComponent;
  return *c;
}

bool WeiboComponent::registerApp(const QString& appKey) {
  m_appKey = appKey;
  return !appKey.isEmpty();
}

bool WeiboComponent::handleOpenURL(const QUrl& url, QObject* receiver) {
  Q_UNUSED(receiver);
  if (m_appKey.isEmpty() || url.scheme() != "wb" + m_appKey) return false;
  emit answerReceived(url);
  return true;
}

}  // namespace platform
