/*
 * Drives the local server's WeChat, Weibo and SMS-registration endpoints with plain HTTP requests
 * and checks their answers. The `request` helper sends a GET with the fields in the query string,
 * or any other method with them as a form-encoded body. It does not follow redirects, so the tests
 * can read status, body, JSON and the Location header. WeChat codes are issued directly by the
 * server object, Weibo codes come from the authorisation redirect, and the SMS test rewrites the
 * stored code straight in the server's SQLite database.
 */
#include "platform/net/HttpClient.h"
#include "support/DevServerFixture.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrlQuery>

#include <sqlite3.h>

using namespace platform;

namespace {
const QString kLoopback = "http://127.0.0.1:40123/";

struct Answer {
  int status = 0;
  QVariantMap json;
  QByteArray body;
  QUrl location;
};
}  // namespace

// The local server's stand-ins for the WeChat and Weibo web interfaces, and the SMS codes of
// registration, over real HTTP.
class SignInServicesTest : public DevServerFixture {
protected:
  void SetUp() override {
    // Set before the base SetUp runs, so it is already in place for whatever that SetUp starts.
    options.kdfIterations = 2000;
    DevServerFixture::SetUp();
  }
  Answer request(const QByteArray& method, const QString& path, const QVariantMap& fields) {
    QUrl url(server().url() + path);
    QUrlQuery form;
    for (auto it = fields.cbegin(); it != fields.cend(); ++it) form.addQueryItem(it.key(), it.value().toString());
    QByteArray body;
    if (method == "GET") url.setQuery(form);
    else body = form.toString(QUrl::FullyEncoded).toUtf8();
    QNetworkAccessManager nam;
    QNetworkRequest req(url);
    // Manual redirects leave a 302 and its Location header visible to the test instead of being
    // followed.
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // Only POST gets the form content type; other non-GET methods still send the encoded fields as
    // a body.
    if (method == "POST") req.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
    QNetworkReply* reply = nam.sendCustomRequest(req, method, body);
    EXPECT_TRUE(waitFor([reply] { return reply->isFinished(); }));
    Answer a;
    a.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    a.body = reply->readAll();
    // A body that is not a JSON object gives an empty map, so the tests can still look up keys in
    // it.
    a.json = QJsonDocument::fromJson(a.body).object().toVariantMap();
    // Without a Location header this yields an empty URL.
    a.location = QUrl::fromEncoded(reply->rawHeader("Location"));
    reply->deleteLater();
    return a;
  }
  Answer weChatToken(const QString& code, const QString& secret = "5d388f43bd5004111a6e2b801a1c3419") {
    return request("GET", "/sns/oauth2/access_token",
                   {{"appid", "wx295a087efce8ddcd"}, {"secret", secret}, {"code", code}, {"grant_type", "authorization_code"}});
  }
  Answer weiboDecision(const QString& action, const QString& redirect = kLoopback) {
    return request("POST", "/oauth2/authorize",
                   {{"client_id", "3521408876"}, {"redirect_uri", redirect}, {"state", "s&1"}, {"action", action},
                    {"screen_name", "小明"}});
  }
};

TEST_F(SignInServicesTest, WeChatExchangesAnIssuedCodeOnceAndTellsTheNickname) {
  const QString code = server().issueWeChatCode("wx-open-1", "微信用户");
  EXPECT_EQ(weChatToken(code, "0000").json.value("errcode").toInt(), 40125);  // wrong secret; the code is spent
  const QString fresh = server().issueWeChatCode("wx-open-1", "微信用户");
  const Answer token = weChatToken(fresh);
  ASSERT_EQ(token.status, 200);
  EXPECT_EQ(token.json.value("openid").toString(), "wx-open-1");
  const QString access = token.json.value("access_token").toString();
  ASSERT_FALSE(access.isEmpty());
  // A second exchange of the code that has already succeeded is refused with a different error
  // code from the wrong-secret case.
  EXPECT_EQ(weChatToken(fresh).json.value("errcode").toInt(), 40029);

  Answer info = request("GET", "/sns/userinfo", {{"access_token", access}, {"openid", "wx-open-1"}});
  EXPECT_EQ(info.json.value("nickname").toString(), "微信用户");
  info = request("GET", "/sns/userinfo", {{"access_token", access}, {"openid", "wx-open-2"}});
  // The access token is valid only for the openid it was issued to.
  EXPECT_TRUE(info.json.contains("errcode"));
  info = request("GET", "/sns/userinfo", {{"access_token", "nope"}, {"openid", "wx-open-1"}});
  EXPECT_EQ(info.json.value("errcode").toInt(), 40001);
}

TEST_F(SignInServicesTest, WeiboAuthorisationPageRedirectsWithACodeOnlyToALoopbackOrItsOwnPage) {
  Answer page = request("GET", "/oauth2/authorize",
                        {{"client_id", "3521408876"}, {"redirect_uri", kLoopback}, {"state", "<s>"}, {"scope", "all"}});
  ASSERT_EQ(page.status, 200);
  // The state value must be written into the page HTML-escaped, so `<s>` appears as `&lt;s&gt;`.
  EXPECT_TRUE(page.body.contains("name=\"state\" value=\"&lt;s&gt;\"")) << page.body.toStdString();
  // A redirect address that is neither loopback nor the server's own page is refused at the page
  // and again at the decision.
  EXPECT_EQ(request("GET", "/oauth2/authorize", {{"client_id", "3521408876"}, {"redirect_uri", "https://evil.example/cb"}}).status,
            400);
  EXPECT_EQ(weiboDecision("allow", "https://evil.example/cb").status, 400);

  const Answer denied = weiboDecision("deny");
  ASSERT_EQ(denied.status, 302);
  EXPECT_EQ(QUrlQuery(denied.location).queryItemValue("error"), "access_denied");
  // The state contains `&`, so it is compared fully decoded to show it returns intact.
  EXPECT_EQ(QUrlQuery(denied.location).queryItemValue("state", QUrl::FullyDecoded), "s&1");

  const Answer allowed = weiboDecision("allow");
  ASSERT_EQ(allowed.status, 302);
  // With the query removed, the redirect target is exactly the loopback address that was sent.
  EXPECT_EQ(allowed.location.adjusted(QUrl::RemoveQuery).toString(), kLoopback);
  const QUrlQuery back(allowed.location);
  EXPECT_EQ(back.queryItemValue("state", QUrl::FullyDecoded), "s&1");
  const QString code = back.queryItemValue("code");
  ASSERT_FALSE(code.isEmpty());

  // The code goes with the address it was sent to, once.
  const QVariantMap exchange{{"client_id", "3521408876"}, {"grant_type", "authorization_code"}, {"code", code}};
  QVariantMap wrongRedirect = exchange;
  wrongRedirect.insert("redirect_uri", "http://127.0.0.1:1/");
  EXPECT_EQ(request("POST", "/oauth2/access_token", wrongRedirect).status, 400);
  // A fresh code is fetched for the correct exchange instead of reusing the one sent with the
  // wrong redirect address.
  const Answer again = weiboDecision("allow");
  QVariantMap right = exchange;
  right.insert("code", QUrlQuery(again.location).queryItemValue("code"));
  right.insert("redirect_uri", kLoopback);
  const Answer token = request("POST", "/oauth2/access_token", right);
  ASSERT_EQ(token.status, 200) << token.body.toStdString();
  const QString uid = token.json.value("uid").toString();
  EXPECT_FALSE(uid.isEmpty());
  // Using the same code a second time is refused.
  EXPECT_EQ(request("POST", "/oauth2/access_token", right).status, 400);

  const QString access = token.json.value("access_token").toString();
  Answer user = request("GET", "/2/users/show.json", {{"access_token", access}, {"uid", uid}});
  ASSERT_EQ(user.status, 200);
  EXPECT_EQ(user.json.value("screen_name").toString(), "小明");
  EXPECT_EQ(user.json.value("idstr").toString(), uid);
  // An unknown access token gets 403 rather than the 400 of bad exchanges.
  EXPECT_EQ(request("GET", "/2/users/show.json", {{"access_token", "nope"}, {"uid", uid}}).status, 403);
}

TEST_F(SignInServicesTest, AnSmsCodeWithALeadingZeroCountsOnlyAsTyped) {
  const QString mobile = "13600136000";
  // A JSON `code` of 1 marks success on these endpoints, as the registration checks below rely on.
  ASSERT_EQ(request("POST", "/app/user/mobile", {{"mobile", mobile}}).json.value("code").toInt(), 1);
  // Make the code one that starts with a zero.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(server().databasePath().toUtf8().constData(), &db), SQLITE_OK);
  // With no WHERE clause, every stored code for every mobile becomes `012345`.
  ASSERT_EQ(sqlite3_exec(db, "UPDATE sms_codes SET code = '012345'", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
  const QVariantMap fields{{"mobile", mobile}, {"password", "abc123"}, {"iphone_token", "T"}};
  QVariantMap asNumber = fields;
  asNumber.insert("code", "12345");
  // Sending the digits without the leading zero must fail, which shows that the server compares
  // the code as text rather than as a number.
  EXPECT_EQ(request("POST", "/app/user/regist", asNumber).json.value("code").toInt(), 0);
  QVariantMap asTyped = fields;
  asTyped.insert("code", "012345");
  EXPECT_EQ(request("POST", "/app/user/regist", asTyped).json.value("code").toInt(), 1);
}
