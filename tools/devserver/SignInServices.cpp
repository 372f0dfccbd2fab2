/*
 * Answers the HTTP routes of the WeChat and Weibo sign-in flows. A code comes from issueWeChatCode
 * or from the Weibo authorise form and is stored in m_codes with its expiry and the redirect it
 * was sent to. The access-token routes exchange a code once for a random token held in the
 * matching token map, and the user routes look the account up by that token. Every method that
 * reads or changes a map takes m_mutex first.
 */
#include "devserver/SignInServices.h"

#include "devserver/PasswordHasher.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>
#include <QUrlQuery>

namespace devserver {

namespace {

qint64 now() { return QDateTime::currentSecsSinceEpoch(); }

QByteArray compact(const QJsonObject& o) { return QJsonDocument(o).toJson(QJsonDocument::Compact); }

// The caller trims the name first. Names that are blank, longer than 64 UTF-16 units, or contain a
// control character below 0x20 or DEL are rejected.
bool saneName(const QString& s) {
  if (s.trimmed().isEmpty() || s.size() > 64) return false;
  for (QChar c : s)
    if (c.unicode() < 0x20 || c.unicode() == 0x7f) return false;
  return true;
}

}  // namespace

SignInServices::Answer SignInServices::json(int status, const QByteArray& body) {
  Answer a;
  a.status = status;
  a.body = body;
  return a;
}

SignInServices::Answer SignInServices::weChatError(int code, const QString& msg) {
  // WeChat answers errors with status 200 and an error code in the body.
  return json(200, compact({{"errcode", code}, {"errmsg", msg}}));
}

SignInServices::Answer SignInServices::weiboError(int status, int code, const QString& msg) {
  return json(status, compact({{"error", msg}, {"error_code", code}}));
}

// The caller must hold m_mutex. The code expires kCodeLifetimeSec seconds from now.
QString SignInServices::newCode(const Account& account, const QString& redirect) {
  const QString code = PasswordHasher::randomToken(16);
  m_codes.insert(code, {account, redirect, now() + kCodeLifetimeSec});
  return code;
}

// The caller must hold m_mutex. A code found here is erased even when it has expired or its
// redirect differs, so a failed exchange cannot be retried with the same code.
bool SignInServices::takeCode(const QString& code, const QString& redirect, Account* account) {
  auto it = m_codes.find(code);
  if (it == m_codes.end()) return false;
  const Code c = *it;
  m_codes.erase(it);  // a code is used once, right or wrong
  // A code issued at t=1000 expires at 1300: it is accepted at 1300 and refused at 1301.
  if (c.expires < now() || c.redirect != redirect) return false;
  *account = c.account;
  return true;
}

// The code is stored with an empty redirect, which is what weChatAccessToken passes to takeCode,
// so the two match.
QString SignInServices::issueWeChatCode(const QString& openid, const QString& nickname) {
  std::lock_guard lock(m_mutex);
  return newCode({openid, nickname}, QString());
}

SignInServices::Answer SignInServices::weChatAccessToken(const Fields& q) {
  // The app credentials are checked before the lock, so a request with wrong credentials never
  // consumes a code.
  if (q.value("grant_type") != "authorization_code") return weChatError(40002, "invalid grant_type");
  if (q.value("appid") != m_config.wechatAppId) return weChatError(40013, "invalid appid");
  if (q.value("secret") != m_config.wechatAppSecret) return weChatError(40125, "invalid appsecret");
  std::lock_guard lock(m_mutex);
  Account account;
  if (!takeCode(q.value("code"), QString(), &account)) return weChatError(40029, "invalid code");
  const QString token = PasswordHasher::randomToken(24);
  m_weChatTokens.insert(token, account);
  // The refresh_token is not stored, and the access token stays in m_weChatTokens for the whole
  // run whatever expires_in says.
  return json(200, compact({{"access_token", token},
                            {"expires_in", 7200},
                            {"refresh_token", PasswordHasher::randomToken(24)},
                            {"openid", account.id},
                            {"scope", "snsapi_userinfo"}}));
}

SignInServices::Answer SignInServices::weChatUserInfo(const Fields& q) {
  std::lock_guard lock(m_mutex);
  const auto it = m_weChatTokens.constFind(q.value("access_token"));
  if (it == m_weChatTokens.constEnd()) return weChatError(40001, "invalid credential, access_token is invalid");
  if (it->id != q.value("openid")) return weChatError(40003, "invalid openid");
  return json(200, compact({{"openid", it->id}, {"nickname", it->name}, {"sex", 0}, {"headimgurl", ""}}));
}

bool SignInServices::acceptableRedirect(const QString& redirect) {
  // A desktop app's loopback address, or the services' own default page: a code is never sent
  // to anyone else.
  const QUrl url(redirect, QUrl::StrictMode);
  if (!url.isValid()) return false;
  if (url.scheme() == "http" && (url.host() == "127.0.0.1" || url.host() == "localhost" || url.host() == "::1"))
    return true;
  return (url.scheme() == "https" || url.scheme() == "http") && url.path() == "/oauth2/default.html";
}

SignInServices::Answer SignInServices::weiboAuthorizePage(const Fields& q) {
  if (q.value("client_id") != m_config.weiboAppKey) return weiboError(400, 21323, "invalid_client");
  if (!acceptableRedirect(q.value("redirect_uri"))) return weiboError(400, 21322, "redirect_uri_mismatch");
  // Query values are HTML-escaped before they go into the attribute; a missing field gives an
  // empty value.
  auto hidden = [&](const char* name) {
    return QString("<input type=\"hidden\" name=\"%1\" value=\"%2\">").arg(name, q.value(name).toHtmlEscaped());
  };
  const QString page =
      "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>微博登录授权</title></head><body>"
      "<h1>Kelvor 请求使用你的微博帐号登录</h1><form method=\"post\" action=\"/oauth2/authorize\">" +
      hidden("client_id") + hidden("redirect_uri") + hidden("state") + hidden("scope") +
      "<label>微博昵称 <input name=\"screen_name\" value=\"微博用户\"></label>"
      "<button name=\"action\" value=\"allow\">授权</button>"
      "<button name=\"action\" value=\"deny\">取消</button></form></body></html>";
  Answer a;
  a.contentType = "text/html; charset=utf-8";
  a.body = page.toUtf8();
  return a;
}

SignInServices::Answer SignInServices::weiboAuthorize(const Fields& f) {
  if (f.value("client_id") != m_config.weiboAppKey) return weiboError(400, 21323, "invalid_client");
  const QString redirect = f.value("redirect_uri");
  if (!acceptableRedirect(redirect)) return weiboError(400, 21322, "redirect_uri_mismatch");
  QUrl target(redirect);
  QUrlQuery query(target);
  if (f.value("action") == "allow") {
    const QString name = f.value("screen_name").trimmed();
    if (!saneName(name)) return weiboError(400, 21301, "invalid screen_name");
    std::lock_guard lock(m_mutex);
    // A screen name keeps its uid for the whole run. A new name gets 5000000001 plus the number of
    // names already seen: the first gets 5000000001, the second 5000000002.
    QString uid = m_weiboUids.value(name);
    if (uid.isEmpty()) {
      uid = QString::number(5000000001LL + m_weiboUids.size());
      m_weiboUids.insert(name, uid);
    }
    // The code is tied to this redirect, so weiboAccessToken must be given the same redirect_uri.
    query.addQueryItem("code", newCode({uid, name}, redirect));
  } else {
    query.addQueryItem("error", "access_denied");
    query.addQueryItem("error_description", "user denied");
    query.addQueryItem("error_code", "21330");
  }
  if (!f.value("state").isEmpty()) query.addQueryItem("state", f.value("state"));
  target.setQuery(query);
  Answer a;
  a.status = 302;
  a.contentType = "text/html; charset=utf-8";
  a.location = target.toEncoded();
  return a;
}

SignInServices::Answer SignInServices::weiboAccessToken(const Fields& f) {
  if (f.value("grant_type") != "authorization_code") return weiboError(400, 21325, "unsupported_grant_type");
  if (f.value("client_id") != m_config.weiboAppKey) return weiboError(400, 21323, "invalid_client");
  std::lock_guard lock(m_mutex);
  Account account;
  // An unknown code, an expired code and a mismatched redirect all give the same invalid_grant
  // answer.
  if (!takeCode(f.value("code"), f.value("redirect_uri"), &account)) return weiboError(400, 21325, "invalid_grant");
  const QString token = PasswordHasher::randomToken(24);
  m_weiboTokens.insert(token, account);
  return json(200, compact({{"access_token", token}, {"expires_in", 157679999}, {"remind_in", "157679999"},
                            {"uid", account.id}}));
}

SignInServices::Answer SignInServices::weiboUserShow(const Fields& q) {
  std::lock_guard lock(m_mutex);
  const auto it = m_weiboTokens.constFind(q.value("access_token"));
  if (it == m_weiboTokens.constEnd()) return weiboError(403, 21332, "invalid_access_token");
  // The uid must be the one the token was issued to; the id is returned both as a number and as a
  // string.
  if (it->id != q.value("uid")) return weiboError(400, 20003, "user does not exists");
  return json(200, compact({{"id", it->id.toLongLong()}, {"idstr", it->id}, {"screen_name", it->name},
                            {"name", it->name}}));
}

}  // namespace devserver
