#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <mutex>

namespace devserver {

// Stand-ins for the web interfaces of the two sign-in services, served by the local server on
// its own address: WeChat's code exchange and user info, Weibo's authorisation page (a form a
// person or a test submits), code exchange and user lookup. Codes are single-use and short-lived,
// tokens live for the server's run; nothing of it is written to disk.
class SignInServices {
public:
  struct Config {
    QString wechatAppId;
    QString wechatAppSecret;
    QString weiboAppKey;
  };
  // What a route answers: a JSON (or HTML) body, or a redirect when `location` is set.
  struct Answer {
    int status = 200;
    QByteArray contentType = "application/json";
    QByteArray body;
    QByteArray location;
  };
  using Fields = QHash<QString, QString>;

  static constexpr qint64 kCodeLifetimeSec = 300;

  explicit SignInServices(Config config) : m_config(std::move(config)) {}

  // The code the WeChat app hands back once the user has agreed to sign in as `openid`.
  QString issueWeChatCode(const QString& openid, const QString& nickname);
  // GET "/sns/oauth2/access_token" and "/sns/userinfo".
  Answer weChatAccessToken(const Fields& query);
  Answer weChatUserInfo(const Fields& query);

  // GET "/oauth2/authorize": the page; POST "/oauth2/authorize": the person's decision, answered
  // with a redirect carrying a code (or an error) and the request's state.
  Answer weiboAuthorizePage(const Fields& query);
  Answer weiboAuthorize(const Fields& form);
  // POST "/oauth2/access_token" and GET "/2/users/show.json".
  Answer weiboAccessToken(const Fields& form);
  Answer weiboUserShow(const Fields& query);

private:
  struct Account {
    QString id;    // WeChat openid, or Weibo uid
    QString name;
  };
  struct Code {
    Account account;
    QString redirect;  // Weibo: the address the code was sent to
    qint64 expires = 0;
  };
  static Answer json(int status, const QByteArray& body);
  static Answer weChatError(int code, const QString& msg);
  static Answer weiboError(int status, int code, const QString& msg);
  static bool acceptableRedirect(const QString& redirect);
  QString newCode(const Account& account, const QString& redirect);
  bool takeCode(const QString& code, const QString& redirect, Account* account);

  Config m_config;
  std::mutex m_mutex;
  QHash<QString, Code> m_codes;
  QHash<QString, Account> m_weChatTokens;
  QHash<QString, Account> m_weiboTokens;
  QHash<QString, QString> m_weiboUids;  // screen name → uid
};

}  // namespace devserver
