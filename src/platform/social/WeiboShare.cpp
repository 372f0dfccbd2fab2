/*
 * Hands share requests over: every request is recorded and reported through requestSent, counting
 * as delivered only when the app counts as installed and image bytes are present.
 */
#include "platform/social/WeiboShare.h"

#include "platform/foundation/Config.h"

namespace platform {

WeiboShare& WeiboShare::instance() {
  static WeiboShare* share = new WeiboShare;
  return *share;
}

bool WeiboShare::isWeiboAppInstalled() const {
  // -1 means no test override, so the setting decides.
  if (m_installedOverride >= 0) return m_installedOverride == 1;
  return Config::value("weibo.installed", "0") == "1";
}

bool WeiboShare::sendRequest(const SendMessageToWeiboRequest& request) {
  m_sent.append(request);
  const bool delivered = isWeiboAppInstalled() && !request.message.imageObject.imageData.isEmpty();
  emit requestSent(delivered);
  return delivered;
}

}  // namespace platform
