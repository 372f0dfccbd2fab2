#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

namespace platform {

// Stands in for the WeChat sign-in/share component: registration with the app id, and the
// hand-off of URLs the WeChat app opens us with ("<appid>://...").
class WeChatComponent : public QObject {
  Q_OBJECT
public:
  static WeChatComponent& instance();

  bool registerApp(const QString& appId);
  QString appId() const { return m_appId; }
  bool isRegistered() const { return !m_appId.isEmpty(); }

  // Claims URLs of its own scheme and reports them to `receiver` through answerReceived.
  bool handleOpenURL(const QUrl& url, QObject* receiver);

  // Whether a WeChat client is there to take requests (setting "wechat.installed", default
  // on); tests switch it with setWXAppInstalled().
  bool isWXAppInstalled() const;
  void setWXAppInstalled(bool installed) { m_installedOverride = installed ? 1 : 0; }

  // Image message: the picture's JPEG data with a thumbnail, to a chat or to moments.
  enum Scene { WXSceneSession = 0, WXSceneTimeline = 1 };
  struct ImageMessage {
    QImage thumbImage;
    QByteArray imageData;  // JPEG
    bool bText = false;
    int scene = WXSceneSession;
  };
  // Hands the message to WeChat: false when the component is not registered, no client is
  // installed, the message is a text one, has no image data or names another scene.
  bool sendImageMessage(const ImageMessage& message);
  // Every message handed over, oldest first.
  QList<ImageMessage> sentImageMessages() const { return m_sent; }

signals:
  void answerReceived(const QUrl& url);

private:
  WeChatComponent() = default;
  QString m_appId;
  int m_installedOverride = -1;  // -1: follow the setting
  QList<ImageMessage> m_sent;
};

}  // namespace platform
