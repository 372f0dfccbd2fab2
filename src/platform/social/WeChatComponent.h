#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <optional>

namespace platform {

// Stands in for the WeChat sign-in/share component: registration with the app id, the sign-in
// request handed to the WeChat app, and the hand-off of URLs the WeChat app opens us with
// ("<appid>://oauth?code=…&state=…" for a sign-in answer). No WeChat app exists on Linux: it
// counts as installed only where the setting says so, and tests script one.
class WeChatComponent : public QObject {
  Q_OBJECT
public:
  // The sign-in request: what the app asks for and the state its answer must carry back.
  struct SendAuthReq {
    QString scope;
    QString state;
  };
  // An answer of the WeChat app. Only a sign-in answer carries a code.
  struct BaseResp {
    enum class Type { Auth, Other };
    Type type = Type::Other;
    int errCode = 0;
    QString code;
    QString state;
  };
  // Who hears the answers (the application delegate).
  class Delegate {
  public:
    virtual void onResp(const BaseResp& resp) = 0;

  protected:
    ~Delegate() = default;
  };

  static WeChatComponent& instance();

  bool registerApp(const QString& appId);
  QString appId() const { return m_appId; }
  bool isRegistered() const { return !m_appId.isEmpty(); }

  // Hands the sign-in request to the WeChat app: false when the component is not registered,
  // no client is installed or the request has no state. Only the latest request's answer is
  // taken.
  bool sendReq(const SendAuthReq& req);
  std::optional<SendAuthReq> pendingAuthRequest() const { return m_pending; }

  // Claims URLs of its own scheme: reports them through answerReceived and hands an answer to
  // `receiver`. A sign-in answer whose state is not the pending request's is dropped.
  bool handleOpenURL(const QUrl& url, Delegate* receiver);

  // Whether a WeChat client is there to take requests (setting "wechat.installed", default
  // off: none exists on Linux); tests switch it with setWXAppInstalled().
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
  // A sign-in request went to the WeChat app (what a scripted WeChat app listens to).
  void authRequestSent(const platform::WeChatComponent::SendAuthReq& req);

private:
  WeChatComponent() = default;
  QString m_appId;
  int m_installedOverride = -1;  // -1: follow the setting
  QList<ImageMessage> m_sent;
  std::optional<SendAuthReq> m_pending;
};

}  // namespace platform
