#pragma once

#include "app/RootScreens.h"

#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QUrl>

namespace platform {
class HttpClient;
class Reachability;
class Window;
}  // namespace platform

// The application's spine: the launch sequence, the two root screens every sign-in and
// sign-out installs, the launch reconnect, the link-event handlers and the opened-URL hand-off.
class AppDelegate : public QObject, public RootScreens {
  Q_OBJECT
public:
  static constexpr int kLaunchHoldMs = 2000;
  // Longest extra wait for the keyring after the hold.
  static constexpr int kSecretsWaitMs = 3000;

  explicit AppDelegate(QObject* parent = nullptr);
  ~AppDelegate() override;

  // The delegate of the running application (what other screens reach the window through).
  static AppDelegate* shared();

  // Starts the launch sequence; the rest runs after the launch screen has been held 2.0 s.
  bool didFinishLaunchingWithOptions();
  bool isLaunched() const { return m_launched; }

  void setUpLoginController();
  void setUserLoginType(qint64 type);

  // The root screens as services and screens ask for them.
  void showChooser(const QString& message = QString()) override;
  void showSignedIn(qint64 type) override { setUserLoginType(type); }
  bool isShowingChooser() const override;

  bool openURL(const QUrl& url);
  bool handleOpenURL(const QUrl& url) { return openURL(url); }
  // A URL the system opened the program with: handed over as soon as the launch has run (the
  // components register during it).
  void openURLWhenLaunched(const QUrl& url);

  platform::Window* window() const { return m_window; }
  platform::HttpClient* manager() const { return m_manager; }
  qint64 lstatus() const { return m_lstatus; }

  // Set by the WeChat and Weibo sign-in flows.
  QString access_token, openid, nickname;
  QPixmap wxHeadImg;
  QString wbtoken, wbRefreshToken, wbCurrentUserID;

signals:
  // Emitted when the launch sequence has run (after the hold), for the program and tests.
  void launched();

private:
  void finishLaunching();
  void launchReconnect();
  void bluetoothChanged(const QVariant& object);
  void didConnectPeripheral();
  void connectCurrentTimeout();
  void markCurrentDevice(const QString& tag);
  void reachabilityChanged(const QVariant& object);

  platform::Reachability* m_reach = nullptr;
  qint64 m_lstatus = 0;
  platform::HttpClient* m_manager = nullptr;
  platform::Window* m_window = nullptr;
  QPointer<QWidget> m_launchScreen;
  bool m_launched = false;
  bool m_holdOver = false;
  bool m_secretsLoaded = false;
};
