#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QVariantMap>

namespace platform {

// The share side of the Weibo component: an image message sent as a request. No Weibo app
// exists on Linux: it counts as installed only where the setting "weibo.installed" says so or a
// test scripts one; every request handed over is recorded.
class WeiboShare : public QObject {
  Q_OBJECT
public:
  struct ImageObject {
    QByteArray imageData;
  };
  struct Message {
    ImageObject imageObject;
  };
  struct SendMessageToWeiboRequest {
    Message message;
    QVariantMap userInfo;
  };

  static WeiboShare& instance();

  bool isWeiboAppInstalled() const;
  void setWeiboAppInstalled(bool installed) { m_installedOverride = installed ? 1 : 0; }

  // Hands the request over: false when no Weibo app takes it or it carries no picture. The
  // request is recorded either way, as the share the user asked for.
  bool sendRequest(const SendMessageToWeiboRequest& request);
  QList<SendMessageToWeiboRequest> sentRequests() const { return m_sent; }

signals:
  void requestSent(bool delivered);

private:
  WeiboShare() = default;
  int m_installedOverride = -1;
  QList<SendMessageToWeiboRequest> m_sent;
};

}  // namespace platform
