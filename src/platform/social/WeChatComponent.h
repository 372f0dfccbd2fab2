#pragma once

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

signals:
  void answerReceived(const QUrl& url);

private:
  WeChatComponent() = default;
  QString m_appId;
};

}  // namespace platform
