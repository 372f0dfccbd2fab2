#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

namespace platform {

// Stands in for the Weibo sign-in/share component: registration with the app key, and the
// hand-off of URLs the Weibo app opens us with ("wb<appkey>://...").
class WeiboComponent : public QObject {
  Q_OBJECT
public:
  static WeiboComponent& instance();

  void enableDebugMode(bool on) { m_debug = on; }
  bool debugMode() const { return m_debug; }
  bool registerApp(const QString& appKey);
  QString appKey() const { return m_appKey; }
  bool isRegistered() const { return !m_appKey.isEmpty(); }

  // Claims URLs of its own scheme and reports them to `receiver` through answerReceived.
  bool handleOpenURL(const QUrl& url, QObject* receiver);

signals:
  void answerReceived(const QUrl& url);

private:
  WeiboComponent() = default;
  QString m_appKey;
  bool m_debug = false;
};

}  // namespace platform
