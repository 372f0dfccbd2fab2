#include "platform/cloud/ImageUploadClient.h"
#include "platform/cloud/VideoUploadClient.h"
#include "platform/net/HttpClient.h"
#include "platform/net/JsonReply.h"
#include "platform/net/NetworkAccess.h"
#include "platform/social/WeiboComponent.h"
#include "support/DevServerFixture.h"
#include "support/LoopbackTls.h"
#include "support/RecordingHttpServer.h"
#include "support/ReplyFlood.h"

#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSemaphore>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>
#include <QUrlQuery>

#include <optional>

using namespace platform;
using Kind = HttpError::Kind;

namespace {

// What one request ended with.
struct Outcome {
  int calls = 0;
  std::optional<QVariant> json;
  std::optional<QByteArray> bytes;
  std::optional<HttpError> error;
  QThread* thread = nullptr;  // where the handler ran
};

// Keeps every thread of the shared pool busy until released: work handed to the pool waits.
class PoolHold {
public:
  PoolHold() : m_count(QThreadPool::globalInstance()->maxThreadCount()) {
    for (int i = 0; i < m_count; ++i) {
      QThreadPool::globalInstance()->start([this] {
        m_started.release();
        m_gate.acquire();
      });
    }
    m_started.acquire(m_count);
  }
  ~PoolHold() {
    release();
    QThreadPool::globalInstance()->waitForDone();
  }
  void release() {
    m_gate.release(m_count - m_released);
    m_released = m_count;
  }

private:
  const int m_count;
  int m_released = 0;
  QSemaphore m_started;
  QSemaphore m_gate;
};

// Hears the Weibo sign-in's answers into the outcome of the latest request.
struct WeiboAnswers : WeiboComponent::Delegate {
  std::shared_ptr<Outcome> out;
  void didReceiveWeiboRequest(const QVariantMap&) override {}
  void didReceiveWeiboResponse(const WeiboComponent::Response& response) override {
    ++out->calls;
    if (response.statusCode == WeiboComponent::Response::Success)
      out->json = QVariantMap{{"access_token", response.accessToken}};
    else
      out->error = HttpError{};
  }
};

}  // namespace

class HttpClientTest : public DevServerFixture {
protected:
  void SetUp() override {
    DevServerFixture::SetUp();
    client = std::make_unique<HttpClient>();
  }
  void TearDown() override {
    client.reset();
    images.reset();
    videos.reset();
    DevServerFixture::TearDown();
  }

  QUrl at(const QString& path) const { return QUrl(m_base() + path); }
  QString m_base() const { return const_cast<HttpClientTest*>(this)->server().url(); }

  std::shared_ptr<Outcome> post(const QString& path, const QVariantMap& fields) { return post(at(path), fields); }
  std::shared_ptr<Outcome> post(const QUrl& url, const QVariantMap& fields) {
    auto out = std::make_shared<Outcome>();
    client->post(
        url, fields, [out](const QVariant& v) { ++out->calls, out->json = v, out->thread = QThread::currentThread(); },
        [out](const HttpError& e) { ++out->calls, out->error = e; });
    return out;
  }
  std::shared_ptr<Outcome> get(const QString& path) { return get(at(path), {}); }
  std::shared_ptr<Outcome> get(const QUrl& url, const QVariantMap& query) {
    auto out = std::make_shared<Outcome>();
    client->get(
        url, query, [out](const QByteArray& b) { ++out->calls, out->bytes = b; },
        [out](const HttpError& e) { ++out->calls, out->error = e; });
    return out;
  }
  static bool done(const std::shared_ptr<Outcome>& o) {
    return waitFor([o] { return o->calls > 0; });
  }

  // A client that posts secrets, as the redirect tables drive it: it posts to `path` on the
  // server at `url`, and the address it ends at answers it in the form it takes. Besides the
  // HTTP client, they tell only whether they got that answer (the video upload also why not, in
  // the error's detail).
  struct Poster {
    std::string name;
    bool http;  // the HTTP client
    QByteArray path;
    QByteArray answerHeaders, answer;
    QByteArray body;  // what this client posts (the others: a part of what they post)
    std::function<std::shared_ptr<Outcome>(const QUrl& url)> send;
  };
  std::vector<Poster> posters(const QUrl& server) {
    const QVariantMap secrets{{"mobile", "13800138000"}, {"password", "secret99"}};
    images = std::make_unique<ImageUploadClient>();
    videos = std::make_unique<VideoUploadClient>(1, "app");
    QFile clip(clipDir.filePath("clip.mov"));
    if (!clip.open(QIODevice::WriteOnly) || clip.write("frames") != 6) ADD_FAILURE() << "no clip to upload";
    // The service's pages sit on the server; the person agrees at once, and the browser goes
    // back to the app's loopback address with a code and the page's state.
    qputenv("KELVOR_WEIBO_API_URL", server.toEncoded());
    WeiboComponent& weibo = WeiboComponent::instance();
    weibo.registerApp("3521408876");
    weibo.setAnswerReceiver(&weiboAnswers);
    weibo.setBrowser([this](const QUrl& page) {
      const QUrlQuery asked(page);
      QUrl back(asked.queryItemValue("redirect_uri", QUrl::FullyDecoded));
      back.setQuery(QUrlQuery{{"code", "c0de"}, {"state", asked.queryItemValue("state", QUrl::FullyDecoded)}});
      QNetworkReply* reply = browser.get(QNetworkRequest(back));
      QObject::connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
    });
    const QByteArray json = R"({"code":1})";
    return {
        {"HTTP client", true, "/moved", "", json, "mobile=13800138000&password=secret99",
         [this, secrets](const QUrl& url) { return post(url, secrets); }},
        {"image upload", false, "/image/upload", "", json, "upload-token",
         [this](const QUrl& url) {
           auto out = std::make_shared<Outcome>();
           images->setUploadUrl(url);
           images->put("jpeg bytes", "k.jpg", "upload-token", [out](int status, const QVariantMap& reply) {
             ++out->calls;
             if (status == 200) out->json = reply;
             else out->error = HttpError{HttpError::Kind::BadStatus, status};
           });
           return out;
         }},
        {"video upload", false, "/video/upload", "", json, "signature",
         [this, path = clip.fileName()](const QUrl& url) {
           auto out = std::make_shared<Outcome>();
           videos->setUploadUrl(url);
           videos->upload({path, "signature", "bucket", "dir"}, [out](const QString& said, int code) {
             ++out->calls;
             if (code >= 0) out->json = QVariantMap{{"code", code}};
             else out->error = HttpError{HttpError::Kind::Network, 0, {}, {}, said};
           });
           return out;
         }},
        {"Weibo sign-in", false, "/oauth2/access_token", "Content-Type: application/json\r\n",
         R"({"access_token":"t0k","uid":"7"})", "code=c0de",
         [this](const QUrl&) {
           weiboAnswers.out = std::make_shared<Outcome>();
           WeiboComponent::instance().sendRequest({"", "all", true});
           return weiboAnswers.out;
         }},
    };
  }

  std::unique_ptr<HttpClient> client;
  std::unique_ptr<ImageUploadClient> images;
  std::unique_ptr<VideoUploadClient> videos;
  QTemporaryDir clipDir;
  QNetworkAccessManager browser;
  WeiboAnswers weiboAnswers;
};

TEST_F(HttpClientTest, PostsFormFieldsAndDecodesTheServersJsonReply) {
  // Characters that mean something in a form body travel as themselves.
  const QString name = "A&b=c+d 微信%20";
  auto o = post("/app/user/login", {{"wx_openid", "oid-1"}, {"wx_name", name}, {"iphone_token", "T"}});
  ASSERT_TRUE(done(o));
  ASSERT_TRUE(o->json) << o->error->description().toStdString();
  const QVariantMap reply = o->json->toMap();
  EXPECT_TRUE(JsonReply::numberEquals(reply.value("code"), 1));
  EXPECT_EQ(reply.value("data").toMap().value("wx_name").toString(), name);
  EXPECT_EQ(server().lastFields("/app/user/login").value("wx_name").toString(), name);
  EXPECT_EQ(client->runningCount(), 0);
}

TEST_F(HttpClientTest, RepliesAreAcceptedOnlyAsTheContractSays) {
  struct Row {
    const char* what;
    int status;
    QByteArray type;
    QByteArray body;
    std::optional<Kind> fails;  // nothing: success
    QMetaType::Type decoded = QMetaType::UnknownType;
  } rows[] = {
      {"object", 200, "text/html", R"({"code":1})", {}, QMetaType::QVariantMap},
      {"charset parameter", 200, "Text/HTML; charset=utf-8", R"({"code":1})", {}, QMetaType::QVariantMap},
      {"array", 200, "text/html", "[1,2]", {}, QMetaType::QVariantList},
      {"empty body", 200, "text/html", "", {}, QMetaType::UnknownType},
      {"JSON null", 200, "text/html", " null ", {}, QMetaType::UnknownType},
      {"declared as JSON", 200, "application/json", R"({"code":1})", Kind::UnacceptableContentType},
      {"plain text type", 200, "text/plain", R"({"code":1})", Kind::UnacceptableContentType},
      {"HTML page", 200, "text/html", "<html><body>502 Bad Gateway</body></html>", Kind::NotJson},
      {"cut-off JSON", 200, "text/html", R"({"code":1,"msg":"ab)", Kind::NotJson},
      {"bare text", 200, "text/html", R"("ok")", Kind::WrongShape},
      {"bare number", 200, "text/html", "1", Kind::WrongShape},
      {"server error", 500, "text/html", R"({"code":1})", Kind::BadStatus},
      {"redirect loop target missing", 404, "text/html", "", Kind::BadStatus},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    server().setCannedReply("/app/mirror/ios_light", {r.status, r.type, r.body, 0});
    auto o = post("/app/mirror/ios_light", {{"device_type", "C"}});
    ASSERT_TRUE(done(o));
    EXPECT_EQ(o->calls, 1);
    if (r.fails) {
      ASSERT_TRUE(o->error);
      EXPECT_EQ(o->error->kind, *r.fails) << o->error->description().toStdString();
      if (r.status != 200) EXPECT_EQ(o->error->status, r.status);
    } else {
      ASSERT_TRUE(o->json) << o->error->description().toStdString();
      EXPECT_EQ(o->json->typeId(), int(r.decoded));
    }
  }
}

TEST_F(HttpClientTest, HugeBodyIsCutOffAsTooLarge) {
  client->setMaxJsonBytes(64 * 1024);
  QByteArray huge = "{\"pad\":\"" + QByteArray(512 * 1024, 'x') + "\"}";
  server().setCannedReply("/app/mirror/mirror_img", {200, "text/html", huge, 0});
  auto o = post("/app/mirror/mirror_img", {});
  ASSERT_TRUE(done(o));
  ASSERT_TRUE(o->error);
  EXPECT_EQ(o->error->kind, Kind::TooLarge);
  EXPECT_EQ(o->calls, 1);
}

// With or without a Content-Length the cap holds: the bytes are counted as they arrive and the
// request ends at the cap, so the client never takes in much more than that.
TEST_F(HttpClientTest, AReplyOverTheCapEndsAtTheCap) {
  const qint64 cap = 4 << 20;
  client->setMaxJsonBytes(cap);
  client->setMaxBytes(cap);
  struct Row {
    const char* what;
    bool json;
    bool announced;
  } rows[] = {
      {"JSON, chunked", true, false},
      {"JSON, Content-Length", true, true},
      {"raw bytes, chunked", false, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    ReplyFlood flood(qint64(512) << 20, r.announced);
    auto o = r.json ? post(flood.url("/app/mirror/mirror_img"), {}) : get(flood.url("/upload/big.png"), {});
    ASSERT_TRUE(waitFor([&] { return o->calls > 0; }, 60000));
    ASSERT_TRUE(o->error);
    EXPECT_EQ(o->error->kind, Kind::TooLarge) << o->error->description().toStdString();
    ASSERT_TRUE(waitFor([&] { return flood.over(); }, 60000));
    // The cap, what the network may hold ahead of it, and the sockets' own buffers; and what
    // Qt's network thread reads on loopback before the read-ahead bound is in force (it only is
    // once the request is under way, and a main thread held up by a busy machine there lets tens
    // of megabytes by). A reply read ahead whole, the fault, sends nearly all 512 MiB.
    EXPECT_LT(flood.sent(), cap + (qint64(96) << 20)) << flood.sent() << " bytes sent";
  }
}

// A redirect changes none of that, however many hops and hosts it takes: the client reads no
// further ahead of itself behind a redirect than without one, and ends the reply at its cap. A
// redirect's own page, larger than what the client reads ahead or never ending, is never waited
// for.
TEST_F(HttpClientTest, AReplyBehindRedirectsEndsAtTheCapAsOneWithout) {
  const qint64 jsonCap = HttpClient::kDefaultMaxJsonBytes;
  const qint64 pictureCap = 16 << 20;  // the picture loader's
  RecordingHttpServer otherHost(QHostAddress("127.0.0.2"));
  ASSERT_TRUE(otherHost.isListening());
  using Redirect = ReplyFlood::Redirect;
  struct Row {
    const char* what;
    bool signIn;  // a sign-in POST of JSON, else a picture's GET by a media client
    QList<Redirect> redirects;
    bool throughOtherHost = false;  // the last redirect sends it to the other host, which sends it back
    bool announced = false;         // the body's size announced, else chunked
  } rows[] = {
      {"sign-in, 307", true, {{307, "/app/user/login2"}}},
      {"sign-in, 307 with a page larger than the read-ahead bound", true, {{307, "/app/user/login2", 3 << 20}}},
      {"sign-in, 307 and 308", true, {{307, "/app/user/login2"}, {308, "/app/user/login3"}}},
      {"picture, 302", false, {{302, "/pic2.png"}}},
      {"picture, 302 with a page larger than the read-ahead bound", false, {{302, "/pic2.png", 3 << 20}}},
      {"picture, 302 with a page that never ends", false, {{302, "/pic2.png", 3 << 20, true}}},
      {"picture, 302, 301 and 307 through another host", false, {{302, "/pic2.png"}, {301, "/pic3.png"}}, true},
      {"picture, 302, then a size announced above the cap", false, {{302, "/pic2.png"}}, false, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    QList<Redirect> redirects = r.redirects;
    if (r.throughOtherHost) redirects.append({307, otherHost.url("/pic4.png").toEncoded()});
    ReplyFlood flood(qint64(512) << 20, r.announced, redirects);
    if (r.throughOtherHost) otherHost.redirect("/pic4.png", 301, flood.url("/pic5.png").toEncoded());
    client = std::make_unique<HttpClient>();
    std::shared_ptr<Outcome> o;
    if (r.signIn) {
      o = post(flood.url("/app/user/login"), {{"mobile", "13800138000"}, {"password", "secret99"}});
    } else {
      client->setPlainGetsFollowAnyHost(true);
      client->setMaxBytes(pictureCap);
      o = get(flood.url("/pic.png"), {});
    }
    const bool answered = waitFor([&] { return o->calls > 0; }, 60000);
    const int reached = flood.requests();
    client.reset();  // a request still out lets go of the flood
    ASSERT_TRUE(answered) << "stuck after " << reached << " requests";
    ASSERT_TRUE(o->error);
    EXPECT_EQ(o->error->kind, Kind::TooLarge) << o->error->description().toStdString();
    EXPECT_EQ(reached, r.redirects.size() + (r.throughOtherHost ? 2 : 1));
    ASSERT_TRUE(waitFor([&] { return flood.over(); }, 60000));
    // As in the test above: a reply read ahead whole sends nearly all 512 MiB.
    const qint64 cap = r.signIn ? jsonCap : pictureCap;
    EXPECT_LT(flood.sent(), cap + (qint64(96) << 20)) << flood.sent() << " bytes sent";
  }
}

TEST_F(HttpClientTest, RefusedConnectionIsReportedAsSuch) {
  QTcpServer probe;
  ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
  const quint16 port = probe.serverPort();
  probe.close();  // nothing listens there now
  auto out = std::make_shared<Outcome>();
  client->post(
      QUrl(QString("http://127.0.0.1:%1/app/user/login").arg(port)), {{"mobile", "1"}},
      [out](const QVariant&) { ++out->calls; }, [out](const HttpError& e) { ++out->calls, out->error = e; });
  ASSERT_TRUE(done(out));
  ASSERT_TRUE(out->error);
  EXPECT_EQ(out->error->kind, Kind::ConnectionRefused);
}

TEST_F(HttpClientTest, SilentServerTimesOutOnTheSchedulerClock) {
  client->setTimeoutMs(15000);
  server().setCannedReply("/app/user/setPwd", {200, "text/html", R"({"code":1})", 60000});
  auto o = post("/app/user/setPwd", {{"old_password", "x"}});
  // Real time passes; the virtual clock does not, so nothing times out yet.
  EXPECT_FALSE(waitFor([o] { return o->calls > 0; }, 300));
  advance(14999);
  EXPECT_EQ(o->calls, 0);
  advance(1);
  ASSERT_EQ(o->calls, 1);
  ASSERT_TRUE(o->error);
  EXPECT_EQ(o->error->kind, Kind::TimedOut);
  EXPECT_EQ(client->runningCount(), 0);
  advance(60000);
  EXPECT_EQ(o->calls, 1);  // never a second answer
}

TEST_F(HttpClientTest, GetHandsOverRawBytes) {
  auto o = get("/upload/scenes/starry/nav.png");
  ASSERT_TRUE(done(o));
  ASSERT_TRUE(o->bytes);
  QImage img;
  ASSERT_TRUE(img.loadFromData(*o->bytes, "PNG"));
  EXPECT_EQ(img.width(), 375);

  auto missing = get("/upload/scenes/none/nav.png");
  ASSERT_TRUE(done(missing));
  ASSERT_TRUE(missing->error);
  EXPECT_EQ(missing->error->kind, Kind::BadStatus);
  EXPECT_EQ(missing->error->status, 404);
}

TEST_F(HttpClientTest, GetPutsItsParametersIntoTheQuery) {
  // Secrets in a query stay out of the error text that callers log.
  server().setCannedReply("/upload/x.png", {500, "text/html", "", 0});
  auto out = std::make_shared<Outcome>();
  client->get(
      at("/upload/x.png"), {{"access_token", "s3cr&t"}, {"uid", 7}}, [out](const QByteArray&) { ++out->calls; },
      [out](const HttpError& e) { ++out->calls, out->error = e; });
  ASSERT_TRUE(done(out));
  ASSERT_TRUE(out->error);
  EXPECT_FALSE(out->error->description().contains("s3cr"));
  EXPECT_TRUE(out->error->description().contains("/upload/x.png"));
}

TEST_F(HttpClientTest, BadAddressFailsLaterNotInsideTheCall) {
  for (const QString& url : {QString("ftp://127.0.0.1/x"), QString("not a url"), QString("http:///path")}) {
    SCOPED_TRACE(url.toStdString());
    auto out = std::make_shared<Outcome>();
    client->post(QUrl(url), {}, [out](const QVariant&) { ++out->calls; },
                 [out](const HttpError& e) { ++out->calls, out->error = e; });
    EXPECT_EQ(out->calls, 0);
    settle();
    ASSERT_EQ(out->calls, 1);
    EXPECT_EQ(out->error->kind, Kind::InvalidUrl);
  }
}

TEST_F(HttpClientTest, DestroyedClientOrCancelledRequestCallsNobody) {
  server().setCannedReply("/app/mirror/mirror_video", {200, "text/html", R"({"code":1})", 400});
  auto a = post("/app/mirror/mirror_video", {});
  auto b = post("/app/mirror/mirror_video", {});
  const auto id = client->post(at("/app/mirror/mirror_video"), {}, [b](const QVariant&) { ++b->calls; }, {});
  client->cancel(id);
  client.reset();
  EXPECT_FALSE(waitFor([a] { return a->calls > 0; }, 800));
  EXPECT_EQ(b->calls, 0);
  advance(HttpClient::kDefaultTimeoutMs);
  EXPECT_EQ(a->calls, 0);
}

// For every client that posts secrets: the HTTP client's forms, the uploads' multipart bodies
// and the Weibo sign-in's code exchange (the rows of a GET are the HTTP client's alone).
TEST_F(HttpClientTest, RedirectsAreFollowedOnlyToTheSameSchemeHostAndPort) {
  RecordingHttpServer home;
  RecordingHttpServer otherHost(QHostAddress("127.0.0.2"));  // another host on the loopback
  RecordingHttpServer otherPort;
  ASSERT_TRUE(home.isListening() && otherHost.isListening() && otherPort.isListening());
  const QByteArray json = R"({"code":1})";
  const QByteArray sameHostHttps = QString("https://127.0.0.1:%1/app/user/login").arg(home.port()).toUtf8();
  struct Row {
    const char* what;
    int status;
    QByteArray location;
    bool get = false;
    bool followed = false;
    bool pageNeverEnds = false;
  } rows[] = {
      {"307 to another host", 307, otherHost.url("/app/user/login").toEncoded()},
      {"308 to another host", 308, otherHost.url("/app/user/login").toEncoded()},
      {"302 to another host", 302, otherHost.url("/app/user/login").toEncoded()},
      {"302 of a GET to another host", 302, otherHost.url("/app/user/login").toEncoded(), true},
      {"307 to another port", 307, otherPort.url("/app/user/login").toEncoded()},
      {"307 to another scheme", 307, sameHostHttps},
      {"307 on the same host", 307, "/app/user/login", false, true},
      {"302 of a GET on the same host, absolute", 302, home.url("/app/user/login").toEncoded(), true, true},
      // Qt's own following would wait for the page's end.
      {"308 on the same host with a page that never ends", 308, "/app/user/login", false, true, true},
  };
  const QVariantMap secrets{{"mobile", "13800138000"}, {"password", "secret99"}};
  for (const Poster& poster : posters(home.url(""))) {
    for (RecordingHttpServer* s : {&home, &otherHost, &otherPort})
      s->answer("/app/user/login", 200, poster.answerHeaders, poster.answer);
    for (const Row& r : rows) {
      if (r.get && !poster.http) continue;
      SCOPED_TRACE(poster.name + ": " + r.what);
      // A page with the redirect, larger than what the client reads ahead of itself.
      home.answer(poster.path, r.status, "Location: " + r.location + "\r\n", QByteArray(600000, 'm'),
                  r.pageNeverEnds ? qint64(1) << 30 : -1);
      const int before = home.requests().size();
      auto o = r.get ? get(home.url("/moved"), secrets) : poster.send(home.url(poster.path));
      ASSERT_TRUE(done(o));
      EXPECT_EQ(o->calls, 1);
      if (r.followed) {
        ASSERT_FALSE(o->error) << o->error->description().toStdString();
        // The reply is the target's, nothing of the redirect's page.
        const QVariantMap reply = JsonReply::object(o->json.value_or(QVariant()));
        if (r.get) EXPECT_EQ(o->bytes, json);
        else if (poster.http) EXPECT_TRUE(JsonReply::numberEquals(reply.value("code"), 1));
        ASSERT_EQ(home.requests().size(), before + 2);
        // A 307 or 308 keeps the method and the body, within the same host.
        const RecordingHttpServer::Request& last = home.requests().last();
        if (!r.get) EXPECT_EQ(last.method, "POST");
        if (!r.get && poster.http) EXPECT_EQ(last.body, poster.body);
        else if (!r.get) EXPECT_TRUE(last.body.contains(poster.body)) << last.body.left(400).toStdString();
      } else {
        ASSERT_TRUE(o->error);
        const QString said = poster.http ? o->error->description() : o->error->detail;
        if (poster.http) EXPECT_EQ(o->error->kind, Kind::RedirectRefused) << said.toStdString();
        if (poster.http || !said.isEmpty()) EXPECT_TRUE(said.contains("another")) << said.toStdString();
        for (const char* secret : {"secret99", "13800138000", "upload-token", "signature", "c0de"})
          EXPECT_FALSE(said.contains(secret)) << said.toStdString();
        EXPECT_EQ(home.requests().size(), before + 1);
      }
    }
  }
  EXPECT_EQ(otherHost.connections(), 0);
  EXPECT_EQ(otherPort.connections(), 0);
}

// For every client that posts secrets, as above.
TEST_F(HttpClientTest, ARedirectLoopEndsAfterAFewHops) {
  RecordingHttpServer home;
  ASSERT_TRUE(home.isListening());
  for (const Poster& poster : posters(home.url(""))) {
    SCOPED_TRACE(poster.name);
    home.redirect(poster.path, 307, poster.path);
    const int before = home.requests().size();
    auto o = poster.send(home.url(poster.path));
    ASSERT_TRUE(done(o));
    EXPECT_EQ(o->calls, 1);
    ASSERT_TRUE(o->error);
    if (poster.http) EXPECT_EQ(o->error->kind, Kind::TooManyRedirects) << o->error->description().toStdString();
    if (!poster.http && !o->error->detail.isEmpty()) EXPECT_EQ(o->error->detail, "too many redirects");
    EXPECT_EQ(home.requests().size() - before, 1 + NetworkAccess::kMaxRedirects);
  }
}

// Pictures and videos come by plain GETs, and media hosts often hand them on to other hosts. A
// media client follows such a GET's redirects to any host, up to the limit, sending no cookie;
// a GET that carries a query, any request with a body, and every request of other clients keep
// to their own origin.
TEST_F(HttpClientTest, AMediaClientsPlainGetsFollowRedirectsToOtherHostsAndNothingElseDoes) {
  RecordingHttpServer home;
  RecordingHttpServer otherHost(QHostAddress("127.0.0.2"));
  ASSERT_TRUE(home.isListening() && otherHost.isListening());
  otherHost.answer("/pic.png", 200, "", "picture");
  // The first host sets a cookie as it hands the picture on.
  home.answer("/moved", 302, "Location: " + otherHost.url("/pic.png").toEncoded() + "\r\nSet-Cookie: sid=s3cret; Path=/\r\n");
  home.redirect("/ftp", 302, "ftp://127.0.0.2/pic.png");
  // Hop i goes from one host to the other; the last one answers.
  const int hops = NetworkAccess::kMaxRedirects + 1;
  for (int i = 1; i <= hops; ++i) {
    RecordingHttpServer& from = i % 2 ? home : otherHost;
    RecordingHttpServer& to = i % 2 ? otherHost : home;
    from.redirect(QString("/hop%1").arg(i).toLatin1(), 302, to.url(QString("/hop%1").arg(i + 1)).toEncoded());
    to.answer(QString("/hop%1").arg(i + 1).toLatin1(), 200, "", "picture");
  }
  // The address n hops before the answer.
  auto fromHop = [&](int n) {
    const int k = hops + 1 - n;
    return (k % 2 ? home : otherHost).url(QString("/hop%1").arg(k));
  };

  struct Row {
    const char* what;
    bool media;
    std::function<std::shared_ptr<Outcome>()> send;
    std::optional<Kind> fails;  // nothing: the picture arrives
  };
  const QVariantMap token{{"token", "t0k"}};
  const std::vector<Row> rows = {
      {"a plain GET handed to another host", true, [&] { return get(home.url("/moved"), {}); }, {}},
      {"the same again: no cookie goes with it", true, [&] { return get(home.url("/moved"), {}); }, {}},
      {"five hops between two hosts", true, [&] { return get(fromHop(NetworkAccess::kMaxRedirects), {}); }, {}},
      {"six hops", true, [&] { return get(fromHop(NetworkAccess::kMaxRedirects + 1), {}); }, Kind::TooManyRedirects},
      {"a GET with a query", true, [&] { return get(home.url("/moved"), token); }, Kind::RedirectRefused},
      {"a POST", true, [&] { return post(home.url("/moved"), token); }, Kind::RedirectRefused},
      // Qt ends this one itself, before asking.
      {"to another scheme", true, [&] { return get(home.url("/ftp"), {}); }, Kind::InvalidUrl},
      {"a plain GET of a client that is not for media", false, [&] { return get(home.url("/moved"), {}); },
       Kind::RedirectRefused},
  };
  std::optional<bool> media;  // one client for the rows of one kind
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    if (media != r.media) {
      client = std::make_unique<HttpClient>();
      client->setPlainGetsFollowAnyHost(r.media);
      media = r.media;
    }
    const int before = otherHost.requests().size();
    const int homeBefore = home.requests().size();
    auto o = r.send();
    ASSERT_TRUE(done(o));
    EXPECT_EQ(o->calls, 1);
    if (!r.fails) {
      ASSERT_FALSE(o->error) << o->error->description().toStdString();
      EXPECT_EQ(o->bytes, "picture");
      // No hop carried a cookie (the first host set one) or an authorisation.
      for (const auto& request : home.requests().mid(homeBefore) + otherHost.requests().mid(before)) {
        EXPECT_FALSE(request.head.toLower().contains("cookie")) << request.head.toStdString();
        EXPECT_FALSE(request.head.toLower().contains("authorization")) << request.head.toStdString();
      }
    } else {
      ASSERT_TRUE(o->error);
      EXPECT_EQ(o->error->kind, *r.fails) << o->error->description().toStdString();
      if (r.fails != Kind::TooManyRedirects) EXPECT_EQ(otherHost.requests().size(), before);
    }
  }
}

// Where a media client's plain GET may be redirected to, hop by hop.
TEST_F(HttpClientTest, APlainGetIsNeverRedirectedFromHttpsToHttpOrToAnotherScheme) {
  const QUrl https("https://media.example/a.png"), http("http://media.example/a.png");
  struct Row {
    QUrl from, to;
    bool anyHost, follows;
  } rows[] = {
      {https, QUrl("https://cdn.example/a.png"), true, true},
      {https, QUrl("http://cdn.example/a.png"), true, false},
      {https, QUrl("http://media.example/a.png"), true, false},
      {http, QUrl("http://cdn.example/a.png"), true, true},
      {http, QUrl("https://cdn.example/a.png"), true, true},
      {http, QUrl("file:///etc/passwd"), true, false},
      {http, QUrl("ftp://cdn.example/a.png"), true, false},
      {http, QUrl("http://cdn.example/a.png"), false, false},
      {http, QUrl("http://media.example:80/b.png"), false, true},
      {https, QUrl("https://media.example/b.png"), false, true},
  };
  for (const Row& r : rows)
    EXPECT_EQ(NetworkAccess::mayRedirect(r.from, r.from, r.to, r.anyHost), r.follows)
        << r.from.toString().toStdString() << " -> " << r.to.toString().toStdString() << " any host " << r.anyHost;
}

// The same, hop by hop over real connections: once a picture's request is on https, no later
// hop takes it back to http, wherever it set out.
TEST_F(HttpClientTest, APlainGetOnceOnHttpsIsNeverHandedBackToHttp) {
  const QSslConfiguration tls = LoopbackTls::serverConfiguration();
  ASSERT_FALSE(tls.isNull()) << "no certificate for the loopback address";
  RecordingHttpServer plain;
  RecordingHttpServer secure(QHostAddress::LocalHost, tls);
  RecordingHttpServer otherHost(QHostAddress("127.0.0.2"));
  ASSERT_TRUE(plain.isListening() && secure.isListening() && otherHost.isListening());
  secure.answer("/pic.png", 200, "", "picture");
  otherHost.answer("/pic.png", 200, "", "picture");
  plain.redirect("/up", 302, secure.url("/pic.png").toEncoded());
  plain.redirect("/up-and-down", 302, secure.url("/down").toEncoded());
  secure.redirect("/down", 302, otherHost.url("/pic.png").toEncoded());
  struct Row {
    const char* what;
    QUrl start;
    bool arrives;
  } rows[] = {
      {"http to https", plain.url("/up"), true},
      {"https to http", secure.url("/down"), false},
      {"http to https to http", plain.url("/up-and-down"), false},
  };
  client->setPlainGetsFollowAnyHost(true);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    const int secureBefore = secure.requests().size();
    auto o = get(r.start, {});
    ASSERT_TRUE(done(o));
    EXPECT_EQ(secure.requests().size() - secureBefore, 1);  // each went through the https server
    if (r.arrives) {
      ASSERT_FALSE(o->error) << o->error->description().toStdString();
      EXPECT_EQ(o->bytes, "picture");
    } else {
      ASSERT_TRUE(o->error);
      EXPECT_EQ(o->error->kind, Kind::RedirectRefused) << o->error->description().toStdString();
    }
  }
  EXPECT_EQ(otherHost.connections(), 0);
}

// A redirect loop at an address with a user and password in it ends as a loop, whichever the
// client.
TEST_F(HttpClientTest, ARedirectLoopAtAnAddressWithAUserEndsAsTooManyRedirects) {
  RecordingHttpServer home;
  ASSERT_TRUE(home.isListening());
  QUrl url = home.url("/loop");
  url.setUserInfo("user:pw");
  QUrl absolute = home.url("/absolute");
  absolute.setUserInfo("user:pw");
  home.redirect("/loop", 302, "/loop");
  home.redirect("/absolute", 302, absolute.toEncoded());
  for (const auto& [start, media] : {std::pair{url, false}, {url, true}, {absolute, false}, {absolute, true}}) {
    SCOPED_TRACE(start.path().toStdString() + (media ? " media" : ""));
    client = std::make_unique<HttpClient>();
    client->setPlainGetsFollowAnyHost(media);
    auto o = get(start, {});
    ASSERT_TRUE(done(o));
    ASSERT_TRUE(o->error);
    EXPECT_EQ(o->error->kind, Kind::TooManyRedirects) << o->error->description().toStdString();
    EXPECT_FALSE(o->error->description().contains("pw")) << o->error->description().toStdString();
  }
}

// A reply too large to decode without holding up the caller's thread is decoded away from it:
// while no worker is free it waits, unhandled, and the caller's thread goes on; it then reaches
// its handler on the caller's thread, whole, and the request counts as running until then; a
// client destroyed meanwhile calls nobody.
TEST_F(HttpClientTest, ALargeReplyIsDecodedAwayAndStillHandledOnce) {
  QJsonArray data;
  for (int i = 0; i < 8000; ++i) data.append(QJsonObject{{"light_name", QString("场景%1").arg(i)}, {"light_code", "F1071F01"}});
  const QByteArray body = QJsonDocument(QJsonObject{{"code", 1}, {"data", data}}).toJson(QJsonDocument::Compact);
  ASSERT_GT(body.size(), HttpClient::kDecodeAwayBytes);
  server().setCannedReply("/app/mirror/ios_light", {200, "text/html", body, 0});

  std::shared_ptr<Outcome> whole;
  {
    PoolHold hold;
    whole = post("/app/mirror/ios_light", {});
    EXPECT_EQ(client->runningCount(), 1);
    ASSERT_TRUE(waitFor([this] { return server().requestCount("/app/mirror/ios_light") == 1; }));
    EXPECT_FALSE(waitFor([whole] { return whole->calls > 0; }, 1500)) << "decoded on the caller's thread";
    EXPECT_EQ(client->runningCount(), 1);
    hold.release();
    ASSERT_TRUE(done(whole));
  }
  EXPECT_EQ(whole->thread, QThread::currentThread());
  EXPECT_EQ(client->runningCount(), 0);
  ASSERT_TRUE(whole->json);
  EXPECT_EQ(whole->json->toMap().value("data").toList().size(), 8000);
  EXPECT_EQ(whole->json->toMap().value("data").toList().last().toMap().value("light_name"), "场景7999");

  auto orphan = post("/app/mirror/ios_light", {});
  client.reset();
  EXPECT_FALSE(waitFor([orphan] { return orphan->calls > 0; }, 500));
}

TEST(HttpClientForm, EncodesValuesAsTheServerReadsThem) {
  EXPECT_EQ(HttpClient::formEncode({{"b", "x y"}, {"a", "1&2=3"}}), "a=1%262%3D3&b=x%20y");
  EXPECT_EQ(HttpClient::formEncode({{"code", 123}, {"is_find", 1}, {"flag", true}, {"none", QVariant()}}),
            "code=123&flag=1&is_find=1&none=");
  EXPECT_EQ(HttpClient::formEncode({{"n", "微"}}), "n=%E5%BE%AE");
  EXPECT_EQ(HttpClient::formEncode({{"m", QVariantMap{{"k", "v"}}}, {"l", QVariantList{1, 2}}}),
            "l%5B%5D=1&l%5B%5D=2&m%5Bk%5D=v");
}

TEST(JsonReplyReaders, NumbersAreNumbersAndTextsAreTexts) {
  struct Row {
    QVariant v;
    bool isOne;
    QString text;  // null: no text
  } rows[] = {
      {QVariant(1), true, "1"},
      {QVariant(qlonglong(1)), true, "1"},
      {QVariant(1.0), true, "1"},
      {QVariant(1.5), false, "1.5"},
      {QVariant("1"), false, "1"},
      {QVariant(true), false, QString()},
      {QVariant(), false, QString()},
      {QVariant(QVariantMap{{"a", 1}}), false, QString()},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.v.toString().toStdString());
    EXPECT_EQ(JsonReply::numberEquals(r.v, 1), r.isOne);
    EXPECT_EQ(JsonReply::text(r.v), r.text);
    EXPECT_EQ(JsonReply::text(r.v).isNull(), r.text.isNull());
  }
}
