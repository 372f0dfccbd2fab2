#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <functional>

class QNetworkAccessManager;
class QOAuth2AuthorizationCodeFlow;

namespace platform {

// Stands in for the Weibo sign-in/share component: registration with the app key, the sign-in
// request, and the hand-off of URLs the Weibo app opens us with ("wb<appkey>://..."). There is
// no Weibo app on Linux, so a sign-in request always takes the web way: the system browser
// opens the service's authorisation page and the answer comes back to a loopback address this
// component listens on for that one request (Qt Network Authorization's code flow, which also
// makes and checks the request's state).
class WeiboComponent : public QObject {
  Q_OBJECT
public:
  // The sign-in request as the app fills it. The redirect is the service's page a phone app
  // names; the desktop flow answers on its own loopback address instead.
  struct AuthorizeRequest {
    QString redirectURI;
    QString scope;
    bool shouldShowWebViewForAuthIfCannotSSO = false;
  };
  // An answer: 0 signed in, -1 cancelled by the user, -3 refused or failed.
  struct Response {
    enum class Type { Authorize, Other };
    enum Status { Success = 0, UserCancel = -1, AuthDeny = -3 };
    Type type = Type::Other;
    int statusCode = 0;
    QString userID;
    QString accessToken;
    QString refreshToken;
    QVariantMap userInfo;  // "uid"
  };
  class Delegate {
  public:
    virtual void didReceiveWeiboRequest(const QVariantMap& request) = 0;
    virtual void didReceiveWeiboResponse(const Response& response) = 0;

  protected:
    ~Delegate() = default;
  };

  static WeiboComponent& instance();

  void enableDebugMode(bool on) { m_debug = on; }
  bool debugMode() const { return m_debug; }
  bool registerApp(const QString& appKey);
  QString appKey() const { return m_appKey; }
  bool isRegistered() const { return !m_appKey.isEmpty(); }

  // Who hears answers that do not come through an opened URL (the web sign-in's).
  void setAnswerReceiver(Delegate* receiver) { m_receiver = receiver; }
  Delegate* answerReceiver() const { return m_receiver; }

  // Starts the sign-in: false when not registered or when the request does not allow the web
  // way. A request replaces one still open.
  bool sendRequest(const AuthorizeRequest& request);
  AuthorizeRequest lastRequest() const { return m_last; }
  // The address the running web sign-in waits on ("http://127.0.0.1:<port>/"), empty when none.
  QString loopbackAddress() const;

  // How the authorisation page is opened: the system browser by default; tests script one.
  void setBrowser(std::function<void(const QUrl&)> open) { m_browser = std::move(open); }

  // Claims URLs of its own scheme and reports them through answerReceived. The Weibo app's
  // answers cannot arrive on Linux, so nothing more is taken from them.
  bool handleOpenURL(const QUrl& url, Delegate* receiver);

  // The web interface's base address (setting "weibo.api_url").
  static QString apiBaseUrl();

signals:
  void answerReceived(const QUrl& url);

private:
  WeiboComponent() = default;
  void deliver(const Response& response);
  void endFlow();

  QString m_appKey;
  bool m_debug = false;
  Delegate* m_receiver = nullptr;
  AuthorizeRequest m_last;
  QPointer<QOAuth2AuthorizationCodeFlow> m_flow;
  std::function<void(const QUrl&)> m_browser;
};

}  // namespace platform
