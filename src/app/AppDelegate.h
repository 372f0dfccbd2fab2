#pragma once

#include "app/RootScreens.h"
#include "platform/social/WeChatComponent.h"
#include "platform/social/WeiboComponent.h"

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
class AppDelegate : public QObject,
                    public RootScreens,
                    public platform::WeChatComponent::Delegate,
                    public platform::WeiboComponent::Delegate {
  Q_OBJECT
public:
  static constexpr int kLaunchHoldMs = 2000;
  // A WeChat or Weibo sign-in shows the signed-in root this long after storing the session.
  static constexpr int kSocialRootDelayMs = 1000;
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

  // WeChat sign-in: the answer, the code exchange, the user info, the server sign-in.
  void onResp(const platform::WeChatComponent::BaseResp& resp) override;
  void getWeChatAccess_tokenBy(const QString& code);
  void getWeChatUserInfoViaToken(const QString& token, const QString& andOpenID);
  void registAppToServeViaWechat();
  // Weibo sign-in: the answer, the user lookup, the server sign-in.
  void didReceiveWeiboRequest(const QVariantMap& request) override { Q_UNUSED(request); }
  void didReceiveWeiboResponse(const platform::WeiboComponent::Response& response) override;
  void registAppToServeViaWeibo(const QString& uid, const QString& andName);

  // Set by the WeChat and Weibo sign-in flows.
  QString access_token, openid, nickname;
  QPixmap wxHeadImg;
  QString wbtoken, wbRefreshToken, wbCurrentUserID;

signals:
  // Emitted when the launch sequence has run (after the hold), for the program and tests.
  void launched();

private:
  void finishLaunching();
  // The signed-out root; `keepStoredSignIn` leaves the stored login type as it is.
  void installChooser(bool keepStoredSignIn);
  void launchReconnect();
  void bluetoothChanged(const QVariant& object);
  void didConnectPeripheral();
  void connectCurrentTimeout();
  void markCurrentDevice(const QString& tag);
  void reachabilityChanged(const QVariant& object);
  // A new sign-in chain: the earlier one's answers are dropped from now on.
  quint64 startChain() { return ++m_chain; }
  bool isCurrentChain(quint64 chain) const { return chain == m_chain; }
  void getWeiboUser(quint64 chain, const QString& token, const QString& uid);
  void signInToServer(quint64 chain, qint64 type, const QVariantMap& fields);
  void finishSocialSignIn(quint64 chain, qint64 type, const QVariant& reply);

  platform::Reachability* m_reach = nullptr;
  qint64 m_lstatus = 0;
  platform::HttpClient* m_manager = nullptr;
  platform::Window* m_window = nullptr;
  QPointer<QWidget> m_launchScreen;
  bool m_launched = false;
  bool m_holdOver = false;
  bool m_secretsLoaded = false;
  quint64 m_chain = 0;
};
