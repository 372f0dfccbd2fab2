/*
 * Tests the app's one POST helper against the fixture's development server and canned replies. It
 * covers which stored credentials each request carries and how the reply's login_state chooses
 * between the completion callback, a session renewal and a forced return to the chooser. It also
 * covers how transport and decoding failures are reported, that secrets stay out of both logs, and
 * the logout answer. Each test gets a launched app and a message handler that records log lines
 * into g_log. post() wraps each call's callbacks in an Outcome so their counts and order can be
 * checked.
 */
#include "app/AppConfig.h"
#include "app/AppDelegate.h"
#include "app/NetworkManager.h"
#include "app/ServerConfig.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/HttpClient.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "support/AppAddresses.h"
#include "support/DevServerFixture.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>

#include <optional>

using namespace platform;
using Kind = HttpError::Kind;

namespace {

QStringList g_log;
QMutex g_logMutex;
// Replaces Qt's message handler during a test so logged lines can be searched. Appends here and
// reads in logged() take the same mutex.
void captureLog(QtMsgType, const QMessageLogContext&, const QString& msg) {
  QMutexLocker lock(&g_logMutex);
  g_log << msg;
}

// endedLast is set by the end callback and cleared by the completion and failure callbacks, so it
// is true only when the end came last.
struct Outcome {
  int completes = 0;
  int failures = 0;
  int ends = 0;
  bool endedLast = false;  // nothing else was called after the end
  QVariantMap reply;
  std::optional<HttpError> error;
  int calls() const { return completes + failures; }
};

const QString kScenes = "/app/mirror/ios_light";

}  // namespace

class NetworkManagerTest : public DevServerFixture {
protected:
  void SetUp() override {
    // Set before the base SetUp, which reads the options.
    options.kdfIterations = 2000;
    DevServerFixture::SetUp();
    UserDefaults::standard().setString("UUID", "INSTALL-1");
    delegate = launchApp();
    ASSERT_TRUE(window());
    UserDefaults::standard().setString("UUID", "INSTALL-1");  // after the first launch made one
    g_log.clear();
    // Installed after the launch, so only lines from the test's own requests are captured.
    previousHandler = qInstallMessageHandler(captureLog);
  }
  void TearDown() override {
    // The previous handler is restored before the app and the server go away.
    qInstallMessageHandler(previousHandler);
    delegate.reset();
    DevServerFixture::TearDown();
  }

  // A phone account signed in on both sides; the home stack is the root.
  qint64 signInPhone(const QString& mobile = "13800138000", const QString& password = "abc123") {
    const qint64 id = server().addUser(mobile, password);
    // The account exists on the server with a real session, and the same credentials are stored in
    // the app.
    AppConfig::shareInstance().setMobile(mobile, password, QString::number(id), server().createSession(id));
    openHome(1);
    return id;
  }
  qint64 signInSocial(qint64 type, const QString& openid) {
    // Type 3 makes a WeChat account; any other type makes a Weibo one.
    const qint64 id = server().addSocialUser(type == 3 ? "wx" : "sina", openid, "Nick");
    AppConfig::shareInstance().setOpenID(openid, "Nick", QString::number(id), server().createSession(id));
    openHome(type);
    return id;
  }
  // Installs the home stack. The home screen asks for the scene catalogue as it loads; that
  // exchange is over before the test's own requests go out, so the two never mix.
  void openHome(qint64 type) {
    delegate->setUserLoginType(type);
    // Every home screen asks for the catalogue on kScenes, so tests add homeLoads to their
    // expected counts for that path.
    ++homeLoads;
    ASSERT_TRUE(networkIdle());
  }

  std::shared_ptr<Outcome> post(const QString& path, const QVariantMap& params = {{"device_type", "C"}, {"device_version", "05"}},
                                QObject* context = nullptr) {
    // Shared ownership keeps the Outcome alive for callbacks that fire after post() returns. A
    // given context ties the callbacks to that object's lifetime.
    auto out = std::make_shared<Outcome>();
    NetworkManager::shareInstance().postURL(
        path, params, [out](const QVariantMap& r) { ++out->completes, out->reply = r, out->endedLast = false; },
        [out](const HttpError& e) { ++out->failures, out->error = e, out->endedLast = false; }, context,
        [out](bool) { ++out->ends, out->endedLast = true; });
    return out;
  }
  // Until the replies have been handled when nothing is expected to be called.
  void letRepliesArrive(const QString& path, int requests) {
    // For replies that run no callback: the server's count shows the request arrived, and an idle
    // network shows its reply was handled.
    ASSERT_TRUE(waitFor([&] { return server().requestCount(path) >= requests; }));
    ASSERT_TRUE(networkIdle());
  }

  bool onChooser() {
    const QStringList stack = stackClassNames();
    return !stack.isEmpty() && stack.first() == "GuideLoginVC";
  }
  int alertCount() {
    int n = 0;
    // Counts every presented alert, so two stacked alerts count as 2.
    for (auto* vc : window()->presentedViewControllers()) n += qobject_cast<AlertController*>(vc) != nullptr;
    return n;
  }
  bool logged(const QString& line) {
    QMutexLocker lock(&g_logMutex);
    return g_log.contains(line);
  }

  std::unique_ptr<AppDelegate> delegate;
  QtMessageHandler previousHandler = nullptr;
  int homeLoads = 0;  // catalogue requests of the home screens opened
};

// keys() is sorted, so the expected lists are alphabetical. device_type and device_version come
// from post()'s defaults; the other fields are the stored credentials of the current type.
TEST_F(NetworkManagerTest, EnvelopeCarriesTheStoredFieldsOfTheLoginType) {
  struct Row {
    qint64 type;
    QStringList fields;
  } rows[] = {
      {1, {"device_type", "device_version", "iphone_token", "mobile", "password", "session_id"}},
      {2, {"device_type", "device_version", "iphone_token", "session_id", "sina_openid"}},
      {3, {"device_type", "device_version", "iphone_token", "session_id", "wx_openid"}},
      {0, {"device_type", "device_version", "iphone_token", "session_id"}},
  };
  int sent = 0;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.type);
    if (r.type == 1) signInPhone();
    if (r.type == 2 || r.type == 3) signInSocial(r.type, QString("open-%1").arg(r.type));
    // Type 0 keeps the earlier session but sends no account fields.
    if (r.type == 0) AppConfig::shareInstance().setLoginType(0);
    const QString session = AppConfig::shareInstance().session();
    auto o = post(kScenes);
    ASSERT_TRUE(waitFor([o] { return o->calls() > 0; }));
    ++sent;
    EXPECT_EQ(o->completes, 1);
    const QVariantMap seen = server().lastFields(kScenes);
    EXPECT_EQ(seen.keys(), r.fields);
    EXPECT_EQ(seen.value("session_id").toString(), session);
    EXPECT_EQ(seen.value("iphone_token").toString(), "INSTALL-1");
    EXPECT_EQ(seen.value("device_type").toString(), "C");
    if (r.type == 1) {
      EXPECT_EQ(seen.value("mobile").toString(), "13800138000");
      EXPECT_EQ(seen.value("password").toString(), "abc123");
    }
    if (r.type == 2) EXPECT_EQ(seen.value("sina_openid").toString(), "open-2");
    if (r.type == 3) EXPECT_EQ(seen.value("wx_openid").toString(), "open-3");
    // The real server accepted the session and said so.
    EXPECT_TRUE(o->reply.value("login_state").toInt() == 1);
    EXPECT_EQ(o->reply.value("data").toList().size(), 2);
  }
  // Each home screen opened also asked for the catalogue, hence the homeLoads term.
  EXPECT_EQ(server().requestCount(kScenes), sent + homeLoads);
}

TEST_F(NetworkManagerTest, CallerFieldsReplaceStoredOnesInThatRequestOnly) {
  signInPhone();
  const QString stored = AppConfig::shareInstance().session();
  // The canned reply returns the stored session, so applying it leaves the session unchanged and
  // the second request can be compared against it.
  server().setCannedReply(kScenes, {200, "text/html", R"({"code":1,"login_state":1,"session_id":")" + stored.toUtf8() + "\"}", 0});
  auto o = post(kScenes, {{"session_id", "caller-session"}, {"mobile", "caller-mobile"}});
  ASSERT_TRUE(waitFor([o] { return o->calls() > 0; }));
  QVariantMap seen = server().lastFields(kScenes);
  EXPECT_EQ(seen.value("session_id").toString(), "caller-session");
  EXPECT_EQ(seen.value("mobile").toString(), "caller-mobile");
  // The caller did not pass a password, so it still comes from the stored credentials.
  EXPECT_EQ(seen.value("password").toString(), "abc123");
  o = post(kScenes, {});
  ASSERT_TRUE(waitFor([o] { return o->calls() > 0; }));
  seen = server().lastFields(kScenes);
  // The override does not persist: the next request carries the stored values again.
  EXPECT_EQ(seen.value("session_id").toString(), stored);
  EXPECT_EQ(seen.value("mobile").toString(), "13800138000");
}

// Only a numeric login_state of 1 or 2 reaches the completion callback, whatever code says, and a
// session_id in such a reply replaces the stored one. Text, boolean, missing or unknown states end
// quietly. States 3, 4 and 5 raise an alert showing login_msg, or a fixed text when it is absent,
// and replace the stack with the chooser. A value of 4.0 counts as 4.
TEST_F(NetworkManagerTest, EachLoginStateHasItsOutcome) {
  struct Row {
    const char* what;
    QByteArray body;
    bool completes;
    QString sessionAfter;  // "KEEP": the stored one stays
    QString alert;         // empty: no alert and no chooser
  } rows[] = {
      {"valid", R"({"code":1,"login_state":1,"session_id":"S-1"})", true, "S-1", ""},
      {"renewed, refused", R"({"code":0,"msg":"no","login_state":2,"session_id":"S-2"})", true, "S-2", ""},
      {"renewal without a session", R"({"code":1,"login_state":2})", true, "KEEP", ""},
      {"state as text", R"({"code":1,"login_state":"1","session_id":"S-x"})", false, "KEEP", ""},
      {"no state", R"({"code":1,"session_id":"S-y"})", false, "KEEP", ""},
      {"unknown state", R"({"code":1,"login_state":7})", false, "KEEP", ""},
      {"boolean state", R"({"code":1,"login_state":true})", false, "KEEP", ""},
      {"expired", R"({"code":0,"login_state":3,"login_msg":"登录已过期"})", false, "KEEP", "登录已过期"},
      {"elsewhere", R"({"login_state":4.0,"login_msg":"您的账号已在其他设备登录"})", false, "KEEP", "您的账号已在其他设备登录"},
      {"gone, no message", R"({"login_state":5})", false, "KEEP", "登录已失效，请重新登录"},
  };
  signInPhone();
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    server().clearCannedReplies();
    openHome(1);
    // Every row starts from the same stored session, so "KEEP" is checked against "STORED".
    AppConfig::shareInstance().setSession("STORED");
    settle();
    ASSERT_FALSE(onChooser());
    server().setCannedReply(kScenes, {200, "text/html", r.body, 0});
    const int requests = server().requestCount(kScenes) + 1;
    auto o = post(kScenes);
    if (r.completes) {
      ASSERT_TRUE(waitFor([o] { return o->calls() > 0; }));
    } else if (!r.alert.isEmpty()) {
      ASSERT_TRUE(waitFor([this] { return alert() != nullptr; }));
    } else {
      // With no callback and no alert expected, the wait is on the server count and an idle
      // network.
      letRepliesArrive(kScenes, requests);
    }
    settle();
    EXPECT_EQ(o->completes, r.completes ? 1 : 0);
    EXPECT_EQ(o->failures, 0);
    EXPECT_EQ(o->ends, 1);  // the request is over, whatever its verdict
    EXPECT_TRUE(o->endedLast);
    if (r.completes) EXPECT_EQ(o->reply.value("code"), QJsonDocument::fromJson(r.body).object().value("code").toVariant());
    EXPECT_EQ(AppConfig::shareInstance().session(), r.sessionAfter == "KEEP" ? QString("STORED") : r.sessionAfter);
    if (r.alert.isEmpty()) {
      EXPECT_EQ(alert(), nullptr);
      EXPECT_FALSE(onChooser());
    } else {
      ASSERT_NE(alert(), nullptr);
      EXPECT_EQ(alert()->alertTitle(), "提示");
      EXPECT_EQ(alert()->message(), r.alert);
      EXPECT_EQ(alert()->buttonTitles(), QStringList({"OK"}));
      EXPECT_TRUE(onChooser());
      // The chooser is alone on the stack, not pushed over home.
      EXPECT_EQ(stackClassNames().size(), 1);
      // Closes the alert so the next row starts without one.
      alert()->pressButton(0);
      settle();
    }
  }
}

TEST_F(NetworkManagerTest, ExpiredSessionAgainstTheRealServer) {
  // WeChat account: the server cannot sign it in again, so the user goes back to the chooser.
  signInSocial(3, "wx-1");
  server().expireSessions();
  const QString stored = AppConfig::shareInstance().session();
  auto o = post(kScenes);
  ASSERT_TRUE(waitFor([this] { return alert() != nullptr; }));
  // The server's own expiry text is shown, no callback runs, and the stored session is left as it
  // was.
  EXPECT_EQ(alert()->message(), "登录已过期，请重新登录");
  EXPECT_TRUE(onChooser());
  EXPECT_EQ(o->calls(), 0);
  EXPECT_EQ(AppConfig::shareInstance().session(), stored);
}

TEST_F(NetworkManagerTest, PhoneCredentialsRenewAnExpiredSession) {
  signInPhone();
  const QString old = AppConfig::shareInstance().session();
  server().expireSessions();
  auto o = post(kScenes);
  ASSERT_TRUE(waitFor([o] { return o->calls() > 0; }));
  ASSERT_EQ(o->completes, 1);
  // State 2 means renewal. The reply's new session is stored and sent with the next request, which
  // the server accepts with state 1.
  EXPECT_EQ(o->reply.value("login_state").toInt(), 2);
  const QString renewed = AppConfig::shareInstance().session();
  EXPECT_NE(renewed, old);
  EXPECT_EQ(renewed, o->reply.value("session_id").toString());
  o = post(kScenes);
  ASSERT_TRUE(waitFor([o] { return o->calls() > 0; }));
  EXPECT_EQ(o->reply.value("login_state").toInt(), 1);
  EXPECT_EQ(server().lastFields(kScenes).value("session_id").toString(), renewed);
}

TEST_F(NetworkManagerTest, SeveralRefusedRepliesSendTheUserBackOnce) {
  signInSocial(2, "wb-1");
  server().expireSessions();
  int rootChanges = 0;
  QObject::connect(window(), &Window::rootChanged, [&] { ++rootChanges; });
  std::vector<std::shared_ptr<Outcome>> outs;
  // Four requests, two on the same path, all refused by the expired session.
  const QStringList paths{kScenes, "/app/mirror/mirror_img", "/app/mirror/mirror_video", kScenes};
  for (const QString& p : paths) outs.push_back(post(p, {{"device_type", "C"}, {"device_version", "05"}, {"update_time", 0}}));
  ASSERT_TRUE(waitFor([&] {
    return server().requestCount(kScenes) == 2 + homeLoads && server().requestCount("/app/mirror/mirror_img") == 1 &&
           server().requestCount("/app/mirror/mirror_video") == 1;
  }));
  ASSERT_TRUE(networkIdle());
  // However many refusals arrive, the root changes once and one alert is shown; no callback runs.
  EXPECT_EQ(rootChanges, 1);
  EXPECT_EQ(alertCount(), 1);
  EXPECT_TRUE(onChooser());
  for (const auto& o : outs) EXPECT_EQ(o->calls(), 0);
}

// A well-formed reply declared as application/json is refused on content type, while text/html
// replies pass that check. A 502 fails on its status before its login_state 3 body is looked at,
// so no alert appears. A 6 MiB body is refused as too large.
TEST_F(NetworkManagerTest, TransportAndDecodingFailuresReachOnlyTheFailureCallback) {
  struct Row {
    const char* what;
    int status;
    QByteArray type;
    QByteArray body;
    Kind kind;
  } rows[] = {
      {"declared as JSON", 200, "application/json", R"({"code":1,"login_state":1,"session_id":"X"})",
       Kind::UnacceptableContentType},
      {"not JSON", 200, "text/html", "<html>maintenance</html>", Kind::NotJson},
      {"array", 200, "text/html", R"([{"login_state":1}])", Kind::WrongShape},
      {"empty body", 200, "text/html", "", Kind::WrongShape},
      {"server error", 502, "text/html", R"({"login_state":3,"login_msg":"x"})", Kind::BadStatus},
      {"huge", 200, "text/html", "{\"pad\":\"" + QByteArray(6 * 1024 * 1024, 'x') + "\"}", Kind::TooLarge},
  };
  signInPhone();
  AppConfig::shareInstance().setSession("STORED");
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    g_log.clear();
    server().setCannedReply(kScenes, {r.status, r.type, r.body, 0});
    auto o = post(kScenes);
    // The 6 MiB body gets a longer wait.
    ASSERT_TRUE(waitFor([o] { return o->calls() > 0; }, 10000));
    settle();
    EXPECT_EQ(o->completes, 0);
    ASSERT_EQ(o->failures, 1);
    EXPECT_EQ(o->ends, 1);
    EXPECT_TRUE(o->endedLast);
    EXPECT_EQ(o->error->kind, r.kind) << o->error->description().toStdString() << " " << o->error->detail.toStdString();
    EXPECT_TRUE(logged("NetworkManager 网络错误"));
    // No failure changes the session, shows an alert or leaves home.
    EXPECT_EQ(AppConfig::shareInstance().session(), "STORED");
    EXPECT_EQ(alert(), nullptr);
    EXPECT_FALSE(onChooser());
  }
}

TEST_F(NetworkManagerTest, RefusedConnectionAndTimeOut) {
  signInPhone();
  // The reply is held for 120000 ms, longer than the client's timeout, so only advancing the
  // virtual clock ends the request.
  server().setCannedReply(kScenes, {200, "text/html", R"({"login_state":1})", 120000});
  auto slow = post(kScenes);
  // Nothing arrives within 200 ms of real waiting.
  EXPECT_FALSE(waitFor([slow] { return slow->calls() > 0; }, 200));
  advance(HttpClient::kDefaultTimeoutMs);
  ASSERT_EQ(slow->failures, 1);
  EXPECT_EQ(slow->error->kind, Kind::TimedOut);

  // With the server stopped, the connection is refused and logged like the other failures.
  server().stop();
  g_log.clear();
  auto refused = post(kScenes);
  ASSERT_TRUE(waitFor([refused] { return refused->calls() > 0; }));
  ASSERT_EQ(refused->failures, 1);
  EXPECT_EQ(refused->error->kind, Kind::ConnectionRefused);
  EXPECT_TRUE(logged("NetworkManager 网络错误"));
}

TEST_F(NetworkManagerTest, SecretsNeverReachTheLog) {
  signInPhone("13800138000", "pa55wordX");
  const QString session = AppConfig::shareInstance().session();
  // old_password is a caller field: it is sent but must not be logged.
  auto ok = post(kScenes, {{"old_password", "0ldSecret"}});
  ASSERT_TRUE(waitFor([ok] { return ok->calls() > 0; }));
  // An empty object declared as JSON fails, so the failure path's logging is covered too.
  server().setCannedReply(kScenes, {200, "application/json", "{}", 0});
  auto bad = post(kScenes, {{"old_password", "0ldSecret"}});
  ASSERT_TRUE(waitFor([bad] { return bad->calls() > 0; }));
  QMutexLocker lock(&g_logMutex);
  ASSERT_FALSE(g_log.isEmpty());
  for (const QString& line : g_log) {
    EXPECT_FALSE(line.contains("pa55wordX")) << line.toStdString();
    EXPECT_FALSE(line.contains("0ldSecret")) << line.toStdString();
    EXPECT_FALSE(line.contains(session)) << line.toStdString();
  }
  // The server's log is searched as well, for the password and the session.
  for (const QString& line : server().logLines()) {
    EXPECT_FALSE(line.contains("pa55wordX")) << line.toStdString();
    EXPECT_FALSE(line.contains(session)) << line.toStdString();
  }
}

TEST_F(NetworkManagerTest, GoneCallerHearsNothingButTheSessionIsStillRenewed) {
  signInPhone();
  server().setCannedReply(kScenes, {200, "text/html", R"({"code":1,"login_state":2,"session_id":"S-NEW"})", 100});
  auto context = std::make_unique<QObject>();
  // The context is destroyed while the reply is still held for 100 ms.
  auto o = post(kScenes, {}, context.get());
  context.reset();
  letRepliesArrive(kScenes, 1);
  EXPECT_EQ(o->calls(), 0);
  EXPECT_EQ(o->ends, 0);
  // The callbacks, the end one included, go with the context, but the reply's renewal is still
  // applied.
  EXPECT_EQ(AppConfig::shareInstance().session(), "S-NEW");
}

// A renewal is applied only while the stored session is still the one the request was sent with.
TEST_F(NetworkManagerTest, ARenewalArrivingAfterTheSessionChangedIsIgnored) {
  struct Row {
    const char* what;
    QString sessionMeanwhile;  // null: signed out, the secrets cleared
  } rows[] = {{"signed out", QString()}, {"signed in again", "S-OTHER"}};
  signInPhone();
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    AppConfig::shareInstance().setSession("S-SENT");
    // The 200 ms hold leaves time to change the session before the reply arrives.
    server().setCannedReply(kScenes, {200, "text/html", R"({"code":1,"login_state":2,"session_id":"S-LATE"})", 200});
    auto o = post(kScenes);
    if (r.sessionMeanwhile.isNull()) {
      AppConfig::shareInstance().clearSecrets();
    } else {
      AppConfig::shareInstance().setSession(r.sessionMeanwhile);
    }
    ASSERT_TRUE(waitFor([o] { return o->calls() > 0; }));
    EXPECT_EQ(o->completes, 1);
    EXPECT_EQ(server().lastFields(kScenes).value("session_id").toString(), "S-SENT");
    // "S-LATE" is dropped. The completion still runs, and the stored session stays whatever was
    // set meanwhile, which is null after clearSecrets.
    EXPECT_EQ(AppConfig::shareInstance().session(), r.sessionMeanwhile);
  }
}

TEST_F(NetworkManagerTest, ARefusalOfAnEarlierSessionLeavesTheNewOneSignedIn) {
  signInSocial(3, "wx-1");
  server().setCannedReply(kScenes, {200, "text/html", R"({"code":0,"login_state":3,"login_msg":"登录已过期"})", 200});
  auto o = post(kScenes);
  AppConfig::shareInstance().setSession("S-NEXT");  // signed in again while the request was out
  letRepliesArrive(kScenes, homeLoads + 1);
  settle();
  // A refusal of the session that was sent, while a different one is stored, ends the request with
  // no callback, no alert and no chooser.
  EXPECT_EQ(o->calls(), 0);
  EXPECT_EQ(o->ends, 1);
  EXPECT_EQ(alert(), nullptr);
  EXPECT_FALSE(onChooser());
  EXPECT_EQ(AppConfig::shareInstance().session(), "S-NEXT");
}

// The answer is true only when code is the number 1.
TEST_F(NetworkManagerTest, LogoutAnswersYesOnlyForTheNumberOne) {
  signInPhone();
  std::optional<bool> answer;
  auto logout = [&] {
    answer.reset();
    // A transport failure also counts as a no.
    NetworkManager::shareInstance().logoutActionComplete([&](bool ok) { answer = ok; },
                                                         [&](const HttpError&) { answer = false; });
    EXPECT_TRUE(waitFor([&] { return answer.has_value(); }));
  };
  logout();
  EXPECT_EQ(answer, true);
  // The sign-out request carries the phone credentials and no device fields.
  EXPECT_EQ(server().lastFields("/app/user/logout").keys(),
            QStringList({"iphone_token", "mobile", "password", "session_id"}));
  logout();  // the session has ended already
  EXPECT_EQ(answer, false);
  // Text "1", boolean true and a missing code each give false.
  for (const QByteArray& body : {QByteArray(R"({"code":"1"})"), QByteArray(R"({"code":true})"), QByteArray("{}")}) {
    server().setCannedReply("/app/user/logout", {200, "text/html", body, 0});
    logout();
    EXPECT_EQ(answer, false) << body.toStdString();
  }
  // The session verdict is not applied to the sign-out request.
  server().setCannedReply("/app/user/logout", {200, "text/html", R"({"code":1,"login_state":4,"login_msg":"x"})", 0});
  logout();
  EXPECT_EQ(answer, true);
  settle();
  EXPECT_EQ(alert(), nullptr);
  EXPECT_FALSE(onChooser());
}

TEST(ServerConfigTest, BaseAddressIsASettingAndPathsGoDirectlyBehindIt) {
  // The base address comes from this environment variable and falls back to the default when it is
  // unset; a trailing slash is dropped. urlFor joins a path with exactly one slash whether or not
  // the path begins with one. It keeps the configured host even when given a full address.
  // NetworkManager::resolve builds the same URLs.
  qunsetenv("KELVOR_SERVER_URL");
  EXPECT_EQ(ServerConfig::baseURL(), ServerConfig::kDefaultBaseURL);
  qputenv("KELVOR_SERVER_URL", "http://example.test:81/api/");
  EXPECT_EQ(ServerConfig::baseURL(), "http://example.test:81/api");
  EXPECT_EQ(ServerConfig::urlFor("/app/user/login").toString(), "http://example.test:81/api/app/user/login");
  EXPECT_EQ(ServerConfig::urlFor("upload/a.png").toString(), "http://example.test:81/api/upload/a.png");
  // A picture path from the server never leads to another host.
  EXPECT_EQ(ServerConfig::urlFor("http://evil.test/x.png").host(), "example.test");
  EXPECT_EQ(NetworkManager::resolve("/app/user/setPwd").toString(), "http://example.test:81/api/app/user/setPwd");
  pointAppAtNothing();
}
