/*
 * Tests drive the WeChat and Weibo sign-ins through a launched app, with the local development
 * server answering both the app's own API and, through the URLs set in SetUp, the two services'
 * APIs. Each test starts on the chooser screen and scripts the outside party: either a WeChat
 * answer URL carrying a server-issued code, or a browser that submits the Weibo authorisation
 * form. The tests then check the server's request counts and fields, the stored defaults, the
 * login type, any alert, and the navigation stack once the test clock has been advanced.
 */
#include "accounts/GuideLoginVC.h"
#include "accounts/TimeStampMger.h"
#include "app/AppConfig.h"
#include "app/AppDelegate.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/social/WeChatComponent.h"
#include "platform/social/WeiboComponent.h"
#include "platform/sqlite/SqliteDatabase.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "support/DevServerFixture.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPushButton>
#include <QUrlQuery>

using namespace platform;

namespace {
// These are the paths whose requests the tests count and inspect: the app's own sign-in and the
// two WeChat lookups (token, then user info), all served by the local server.
const QString kLogin = "/app/user/login";
const QString kToken = "/sns/oauth2/access_token";
const QString kUserInfo = "/sns/userinfo";

// Counts the UserList rows for a uid in the timestamp database, or returns -1 if the database will
// not open, so an open failure can never match the expected count of 1.
int timestampRows(const QString& uid) {
  SqliteDatabase db;
  if (!db.open(TimeStampMger::databasePath(), true)) return -1;
  return int(db.query("select * from UserList where uid=?", {uid}).size());
}
}  // namespace

// The WeChat and Weibo sign-ins from the chooser's request to the signed-in root, against the
// local server's stand-ins for both services.
class SocialSignInTest : public DevServerFixture {
protected:
  void SetUp() override {
    options.kdfIterations = 2000;
    DevServerFixture::SetUp();
    // Both services' API bases are pointed at the local server before the app is launched.
    qputenv("KELVOR_WECHAT_API_URL", server().url().toUtf8());
    qputenv("KELVOR_WEIBO_API_URL", server().url().toUtf8());
    // The WeChat app is reported as installed, because each test clicks the WeChat button and
    // expects a request to be pending afterwards.
    WeChatComponent::instance().setWXAppInstalled(true);
    delegate = launchApp();
    // The sign-in tests expect this value as the iphone_token field of the login request.
    UserDefaults::standard().setString("UUID", "INSTALL-1");
    // The chooser is the navigation root after launch; a null here stops the test before any
    // click.
    chooser = qobject_cast<GuideLoginVC*>(rootNavigation()->rootViewController());
    ASSERT_NE(chooser, nullptr);
  }
  void TearDown() override {
    // The app is destroyed and its queued work settled before the server fixture is torn down.
    delegate.reset();
    settle();
    DevServerFixture::TearDown();
  }

  // The WeChat app, scripted: the user agrees to sign in as `openid`.
  QUrl weChatAnswer(const QString& openid, const QString& nickname, const QString& state) {
    // The answer uses the app id as its URL scheme. The code is issued by the server for this
    // openid and nickname, and the state must match the pending request for the app to accept the
    // answer.
    QUrl url(WeChatComponent::instance().appId() + "://oauth");
    url.setQuery(QUrlQuery{{"code", server().issueWeChatCode(openid, nickname)}, {"state", state}});
    return url;
  }
  // Clicking the button leaves a pending authorisation request; its state is what a genuine answer
  // has to echo back.
  QString requestWeChat() {
    chooser->WXLoginButton()->click();
    return WeChatComponent::instance().pendingAuthRequest().value().state;
  }
  // The login type is 3 after a WeChat sign-in and 2 after a Weibo one, as these tests use it.
  bool signedInAs(qint64 type) {
    return waitFor([type] { return AppConfig::shareInstance().getLoginType() == type; });
  }

  // The browser, scripted: the person submits the authorisation page's form, then the browser
  // follows the redirect to the app's loopback address.
  void weiboBrowser(const QString& action, const QString& screenName = "小明") {
    WeiboComponent::instance().setBrowser([this, action, screenName](const QUrl& page) {
      QUrlQuery form(page);
      form.addQueryItem("action", action);
      form.addQueryItem("screen_name", screenName);
      QNetworkRequest req(page.adjusted(QUrl::RemoveQuery));
      req.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
      req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
      QNetworkReply* reply = nam.post(req, form.toString(QUrl::FullyEncoded).toUtf8());
      QObject::connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
    });
  }

  std::unique_ptr<AppDelegate> delegate;
  GuideLoginVC* chooser = nullptr;
  QNetworkAccessManager nam;
};

// One answer leads to exactly one token lookup, one user-info lookup and one login. The home
// screen replaces the chooser only after kSocialRootDelayMs has passed.
TEST_F(SocialSignInTest, WeChatSignsInWithTwoLookupsAndOneServerSignInThenShowsHomeASecondLater) {
  const QString state = requestWeChat();
  ASSERT_TRUE(delegate->openURL(weChatAnswer("wx-open-1", "微信用户", state)));
  ASSERT_TRUE(signedInAs(3));
  EXPECT_EQ(server().requestCount(kToken), 1);
  EXPECT_EQ(server().requestCount(kUserInfo), 1);
  EXPECT_EQ(server().requestCount(kLogin), 1);
  const QVariantMap token = server().lastFields(kToken);
  EXPECT_EQ(token.value("appid").toString(), WeChatComponent::instance().appId());
  EXPECT_EQ(token.value("grant_type").toString(), "authorization_code");
  // Only the length of the secret is checked, not its value.
  EXPECT_EQ(token.value("secret").toString().size(), 32);
  EXPECT_EQ(server().lastFields(kLogin),
            QVariantMap({{"wx_openid", "wx-open-1"}, {"wx_name", "微信用户"}, {"iphone_token", "INSTALL-1"}}));

  auto& d = UserDefaults::standard();
  EXPECT_EQ(d.string("OpenID"), "wx-open-1");
  EXPECT_EQ(d.string("NickName"), "微信用户");
  const QString uid = AppConfig::shareInstance().uid();
  EXPECT_FALSE(AppConfig::shareInstance().session().isEmpty());
  EXPECT_EQ(timestampRows(uid), 1);
  EXPECT_EQ(alert(), nullptr);

  // The root changes a second after the session was stored.
  EXPECT_EQ(stackClassNames(), QStringList({"GuideLoginVC"}));
  // One millisecond short of the delay the stack is unchanged; the final millisecond swaps it to
  // the home screen.
  advance(AppDelegate::kSocialRootDelayMs - 1);
  EXPECT_EQ(stackClassNames(), QStringList({"GuideLoginVC"}));
  advance(1);
  EXPECT_EQ(stackClassNames(), QStringList({"HomePageVC", "ConnectTesmaVC"}));

  // Signing in again as the same user keeps one timestamp row.
  delegate->showChooser();
  settle();
  // Showing the chooser again replaces the root, so the pointer is fetched again before the next
  // click.
  chooser = qobject_cast<GuideLoginVC*>(rootNavigation()->rootViewController());
  ASSERT_TRUE(delegate->openURL(weChatAnswer("wx-open-1", "微信用户", requestWeChat())));
  ASSERT_TRUE(signedInAs(3));
  EXPECT_EQ(AppConfig::shareInstance().uid(), uid);
  // A repeat sign-in by the same uid must update its timestamp row, not add a second one.
  EXPECT_EQ(timestampRows(uid), 1);
}

TEST_F(SocialSignInTest, AnAnswerThatDoesNotCarryTheRequestsStateIsNotTaken) {
  requestWeChat();
  // openURL still claims the URL, but a state that does not match means no token request is made.
  EXPECT_TRUE(delegate->openURL(weChatAnswer("wx-open-1", "微信用户", "forged")));
  // Without any request pending, neither.
  WeChatComponent::instance().handleOpenURL(weChatAnswer("wx-open-1", "微信用户", ""), delegate.get());
  // The condition is never true, so this simply lets 200 ms pass in which any stray request would
  // show up.
  waitFor([] { return false; }, 200);
  EXPECT_EQ(server().requestCount(kToken), 0);
  EXPECT_EQ(AppConfig::shareInstance().getLoginType(), 0);
}

// Each row gives a service, a response code, and the alert text and single button expected for it;
// rows with an empty message expect no alert at all.
TEST_F(SocialSignInTest, RefusalsAndCancelsOfEitherServiceShowTheirTextsAndOthersNothing) {
  struct Row {
    const char* service;
    int code;
    QString message;  // empty: no alert
    QString button;
  } rows[] = {
      {"wx", -4, "用户拒绝授权", "知道了"},  {"wx", -2, "用户取消授权", "知道了"}, {"wx", -1, "", ""},
      {"wx", -3, "", ""},                    {"wb", -3, "用户授权失败", "OK"},    {"wb", -1, "您已取消新浪微博登录授权", "OK"},
      {"wb", -2, "", ""},                    {"wb", -8, "", ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(QString("%1 %2").arg(r.service).arg(r.code).toStdString());
    if (QString(r.service) == "wx") {
      WeChatComponent::BaseResp resp;
      resp.type = WeChatComponent::BaseResp::Type::Auth;
      resp.errCode = r.code;
      delegate->onResp(resp);
    } else {
      WeiboComponent::Response resp;
      resp.type = WeiboComponent::Response::Type::Authorize;
      resp.statusCode = r.code;
      delegate->didReceiveWeiboResponse(resp);
    }
    if (r.message.isEmpty()) {
      EXPECT_EQ(alert(), nullptr);
      continue;
    }
    ASSERT_NE(alert(), nullptr);
    EXPECT_EQ(alert()->alertTitle(), "提示");
    EXPECT_EQ(alert()->message(), r.message);
    EXPECT_EQ(alert()->buttonTitles(), QStringList({r.button}));
    alert()->pressButton(0);
  }
  // A share's answer is not a sign-in.
  WeChatComponent::BaseResp share;
  // A default-constructed response is not of the Auth type, so even a cancel code must raise no
  // alert and make no token request.
  share.errCode = -2;
  delegate->onResp(share);
  EXPECT_EQ(alert(), nullptr);
  EXPECT_EQ(server().requestCount(kToken), 0);
}

TEST_F(SocialSignInTest, RepliesWithoutWhatTheNextStepNeedsStopWithAMessageAndStoreNothing) {
  struct Row {
    const char* what;
    QString path;
    QByteArray body;
    QString message;
  } rows[] = {
      {"token error", kToken, R"({"errcode":40029,"errmsg":"invalid code"})", "获取微信用户信息失败"},
      {"no nickname", kUserInfo, R"({"openid":"wx-open-1"})", "获取微信用户信息失败"},
      {"refused", kLogin, R"({"code":0,"msg":"账号已冻结"})", "账号已冻结"},
      {"no data", kLogin, R"({"code":1,"session":"S"})", "向应用服务器注册失败"},
      {"bad user id", kLogin, R"({"code":1,"session":"S","data":{"wx_openid":"o","wx_name":"n","user_id":"../x"}})",
       "向应用服务器注册失败"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    // Each row clears the previous row's canned reply, so only one step of the chain is broken at
    // a time.
    server().clearCannedReplies();
    // The login reply is served as text/html and the WeChat replies as JSON.
    server().setCannedReply(r.path, {200, r.path == kLogin ? "text/html" : "application/json", r.body, 0});
    ASSERT_TRUE(delegate->openURL(weChatAnswer("wx-open-1", "微信用户", requestWeChat())));
    ASSERT_TRUE(waitFor([this] { return alert() != nullptr; }));
    EXPECT_EQ(alert()->message(), r.message);
    alert()->pressButton(0);
    EXPECT_EQ(AppConfig::shareInstance().getLoginType(), 0);
    EXPECT_TRUE(AppConfig::shareInstance().session().isEmpty());
    // Advancing by the full root delay shows that a failed chain never schedules the switch to the
    // home screen.
    advance(AppDelegate::kSocialRootDelayMs);
    EXPECT_EQ(stackClassNames(), QStringList({"GuideLoginVC"}));
  }
}

TEST_F(SocialSignInTest, ASecondSignInStartedMeanwhileDoesNotMixWithTheFirst) {
  // Both user-info lookups come back late, held until the second sign-in has asked too; the
  // first chain's is dropped when it arrives.
  server().setCannedReply(kUserInfo, {200, "application/json", R"({"nickname":"后来者"})", 600000});
  ASSERT_TRUE(delegate->openURL(weChatAnswer("wx-first", "先", requestWeChat())));
  ASSERT_TRUE(waitFor([this] { return server().requestCount(kUserInfo) == 1; }));
  ASSERT_TRUE(delegate->openURL(weChatAnswer("wx-second", "后", requestWeChat())));
  ASSERT_TRUE(waitFor([this] { return server().requestCount(kUserInfo) == 2; }));
  server().releaseDelayedReplies();
  ASSERT_TRUE(signedInAs(3));
  // This waits 400 ms so that a late login from the first chain would still be counted.
  waitFor([] { return false; }, 400);
  EXPECT_EQ(server().requestCount(kLogin), 1);
  EXPECT_EQ(server().lastFields(kLogin).value("wx_openid").toString(), "wx-second");
  EXPECT_EQ(UserDefaults::standard().string("OpenID"), "wx-second");
}

TEST_F(SocialSignInTest, WeiboSignsInThroughTheWebPageAndStoresItsOpenId) {
  weiboBrowser("allow");
  chooser->WBLoginButton()->click();
  ASSERT_TRUE(signedInAs(2));
  const QVariantMap login = server().lastFields(kLogin);
  EXPECT_EQ(login.value("sina_name").toString(), "小明");
  EXPECT_EQ(login.value("iphone_token").toString(), "INSTALL-1");
  const QString uid = login.value("sina_openid").toString();
  EXPECT_FALSE(uid.isEmpty());
  EXPECT_EQ(UserDefaults::standard().string("OpenID"), uid);
  EXPECT_EQ(delegate->wbCurrentUserID, uid);
  EXPECT_EQ(server().requestCount("/2/users/show.json"), 1);
  // Once the sign-in is done, the component no longer has a loopback address.
  EXPECT_EQ(WeiboComponent::instance().loopbackAddress(), QString());  // no longer listening
  advance(AppDelegate::kSocialRootDelayMs);
  EXPECT_EQ(stackClassNames(), QStringList({"HomePageVC", "ConnectTesmaVC"}));
}

TEST_F(SocialSignInTest, ACancelOnTheWeiboPageComesBackAsCancelled) {
  // A deny on the page must arrive as the cancel response, with the same text that code -1 shows
  // in the table test.
  weiboBrowser("deny");
  chooser->WBLoginButton()->click();
  ASSERT_TRUE(waitFor([this] { return alert() != nullptr; }));
  EXPECT_EQ(alert()->message(), "您已取消新浪微博登录授权");
  EXPECT_EQ(AppConfig::shareInstance().getLoginType(), 0);
}
