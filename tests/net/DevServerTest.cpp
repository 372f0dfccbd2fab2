/*
 * Exercises the dev server that stands in for the app's backend. It covers sign-up and sign-in by
 * SMS code and password, session states, password reset and change, the scene catalogue and its
 * pictures, and upload reports with their media lists. It also covers what the server holds to
 * under malformed requests, guessing, slow or silent clients, a stop, and a port already in use.
 * DevServerTest sends forms through the app's own HttpClient with call(), or any request with
 * raw() to see status and content type; RawConnection and postAtOnce speak plain TCP for clients
 * that misbehave or arrive together. DevServerGuessingTest moves the server's clock so back-off
 * windows pass without waiting, and tests that change options stop the server, set them and
 * restart it.
 */
#include "platform/net/HttpClient.h"
#include "platform/net/JsonReply.h"
#include "devserver/RequestGate.h"
#include "platform/sqlite/SqliteDatabase.h"
#include "support/DevServerFixture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QUrlQuery>

#include <sqlite3.h>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <latch>
#include <thread>

using namespace platform;

namespace {

// Takes base by value and lets extra overwrite any key both share, e.g. a scene map plus a
// session_id.
QVariantMap with(QVariantMap base, const QVariantMap& extra) {
  base.insert(extra);
  return base;
}

// As raw() reads it: status 0 when no HTTP answer came, contentType as JsonReply::mimeType gives
// it, and json empty for a body that is not a JSON object.
struct RawReply {
  int status = 0;
  QString contentType;
  QVariantMap json;
  QByteArray body;
};

// A plain TCP connection to the server, for clients that do not behave.
class RawConnection {
public:
  // Connects at once, blocking, to the loopback address; a failed socket or connect leaves the
  // connection marked closed, and send and readAll then do nothing.
  explicit RawConnection(int port) : m_fd(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(quint16(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    m_open = ::connect(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0;
  }
  ~RawConnection() { ::close(m_fd); }
  // Not copyable, so each descriptor is closed exactly once.
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;

  bool isOpen() const { return m_open; }
  void send(const QByteArray& bytes) {
    // MSG_NOSIGNAL turns a write to a closed peer into an error rather than a SIGPIPE that would
    // end the test process. Any send error marks the connection closed, which the slow-client test
    // watches to reconnect.
    if (m_open && ::send(m_fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL) < 0) m_open = false;
  }
  // Whether the server has closed its side within `ms` (whatever it answered first).
  bool closedWithin(int ms) {
    // Discards what arrives; closed means the server ended its side, or the connection had already
    // failed.
    readAll(ms);
    return !m_open;
  }
  // Everything the server sends until it closes its side, or until `ms` have passed.
  QByteArray readAll(int ms) {
    QByteArray got;
    QElapsedTimer t;
    t.start();
    // Each pass waits for data up to the time left. A recv of 0 (orderly close) or below 0 (error)
    // ends the loop, so a server that answers and closes returns early with the whole answer.
    while (m_open && t.elapsed() < ms) {
      pollfd p{m_fd, POLLIN, 0};
      // At least 1 ms, since a negative timeout would make poll wait forever once the deadline has
      // just passed; a timeout or an interrupt goes back to the loop test.
      if (::poll(&p, 1, int(std::max<qint64>(1, ms - t.elapsed()))) <= 0) continue;
      char buf[4096];
      const ssize_t n = ::recv(m_fd, buf, sizeof(buf), 0);
      if (n <= 0)
        m_open = false;
      else
        got.append(buf, qsizetype(n));
    }
    return got;
  }

private:
  int m_fd;
  bool m_open = false;
};

// Posts each form to `path` on a connection of its own, all at once: every connection is open
// before any request is sent. The JSON objects of the answers, in the order of the forms.
QList<QVariantMap> postAtOnce(int port, const QString& path, const QList<QVariantMap>& forms) {
  QList<QByteArray> requests;
  for (const QVariantMap& form : forms) {
    QUrlQuery body;
    for (auto it = form.cbegin(); it != form.cend(); ++it) body.addQueryItem(it.key(), it.value().toString());
    const QByteArray encoded = body.toString(QUrl::FullyEncoded).toUtf8();
    requests << "POST " + path.toUtf8() +
                    " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                    "Content-Length: " +
                    QByteArray::number(encoded.size()) + "\r\n\r\n" + encoded;
  }
  // One slot per form, written only by its own thread, so answers keep the order of the forms
  // however they finish; the joins below come before any slot is read.
  std::vector<QByteArray> answers(size_t(requests.size()));
  // Each thread connects and then waits here, so no request goes out until every connection is
  // open and the server sees them together.
  std::latch connected(requests.size());
  std::vector<std::thread> clients;
  for (qsizetype i = 0; i < requests.size(); ++i)
    clients.emplace_back([&, i] {
      RawConnection c(port);
      connected.arrive_and_wait();
      c.send(requests[i]);
      // Up to 60 s for the server to answer and close, since bursts of full-cost hashing take
      // long.
      answers[size_t(i)] = c.readAll(60000);
    });
  for (std::thread& t : clients) t.join();
  QList<QVariantMap> out;
  for (const QByteArray& a : answers)
    out << QJsonDocument::fromJson(a.mid(a.indexOf("\r\n\r\n") + 4)).object().toVariantMap();
  return out;
}

}  // namespace

class DevServerTest : public DevServerFixture {
protected:
  void SetUp() override {
    options.kdfIterations = 2000;  // hashing cost is not what these tests are about
    DevServerFixture::SetUp();
  }

  // POSTs a form through the app's HTTP client; the decoded JSON object.
  QVariantMap call(const QString& path, const QVariantMap& fields) {
    // The map stays empty if the client reports an error, which also fails the test, or if no
    // answer comes in time; code() of an empty map is 0.
    HttpClient client;
    QVariantMap reply;
    bool done = false;
    client.post(
        QUrl(server().url() + path), fields,
        [&](const QVariant& v) {
          reply = v.toMap();
          done = true;
        },
        [&](const HttpError& e) {
          ADD_FAILURE() << path.toStdString() << ": " << e.description().toStdString();
          done = true;
        });
    EXPECT_TRUE(waitFor([&] { return done; }));
    return reply;
  }

  // Any request, as it comes back, whatever its status.
  RawReply raw(const QByteArray& method, const QString& path, const QByteArray& contentType, const QByteArray& body) {
    // sendCustomRequest lets a test use any method, e.g. GET on a POST endpoint; no Content-Type
    // header is sent when contentType is empty.
    QNetworkAccessManager nam;
    QNetworkRequest req(QUrl(server().url() + path));
    if (!contentType.isEmpty()) req.setRawHeader("Content-Type", contentType);
    QNetworkReply* reply = nam.sendCustomRequest(req, method, body);
    EXPECT_TRUE(waitFor([reply] { return reply->isFinished(); }));
    RawReply out;
    out.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    out.contentType = JsonReply::mimeType(reply->rawHeader("Content-Type"));
    out.body = reply->readAll();
    out.json = QJsonDocument::fromJson(out.body).object().toVariantMap();
    reply->deleteLater();
    return out;
  }

  // An absent code reads as 0, the same as a refusal.
  static int code(const QVariantMap& reply) { return reply.value("code").toInt(); }

  // Registers a number through the SMS-code flow; the sign-in reply.
  QVariantMap registerByCode(const QString& mobile, const QString& password) {
    // Both steps must succeed for the result to be a sign-in reply; the code is read from the
    // server, not guessed.
    EXPECT_EQ(code(call("/app/user/mobile", {{"mobile", mobile}})), 1);
    return call("/app/user/regist",
                {{"mobile", mobile}, {"password", password}, {"code", server().lastSmsCode(mobile)}, {"iphone_token", "T"}});
  }
};

TEST_F(DevServerTest, RegistrationBySmsCodeThenPhoneSignIn) {
  const QString mobile = "13800138000";
  // Code 3 is the answer for a number that has no account.
  EXPECT_EQ(code(call("/app/user/login", {{"mobile", mobile}, {"password", "abc123"}})), 3);  // not registered

  EXPECT_EQ(code(call("/app/user/mobile", {{"mobile", mobile}})), 1);
  const QString sms = server().lastSmsCode(mobile);
  EXPECT_TRUE(QRegularExpression("^[0-9]{6}$").match(sms).hasMatch()) << sms.toStdString();
  EXPECT_TRUE(server().logLines().join("\n").contains(sms));  // "sent" through the log

  // Always differs from sms: below 900000 it is sms + 100001, otherwise sms - 799999; e.g. 123456
  // gives 223457 and 950000 gives 150001.
  const QString wrong = QString::number((sms.toInt() % 900000) + 100001);
  QVariantMap r = call("/app/user/regist", {{"mobile", mobile}, {"password", "abc123"}, {"code", wrong}});
  EXPECT_EQ(code(r), 0);
  EXPECT_FALSE(r.value("msg").toString().isEmpty());

  r = call("/app/user/regist", {{"mobile", mobile}, {"password", "abc123"}, {"code", sms}, {"iphone_token", "T"}});
  ASSERT_EQ(code(r), 1) << r.value("msg").toString().toStdString();
  const QVariantMap data = r.value("data").toMap();
  EXPECT_EQ(data.value("mobile").toString(), mobile);
  EXPECT_FALSE(data.value("user_id").toString().isEmpty());
  EXPECT_FALSE(r.value("session").toString().isEmpty());

  // The code is spent; the number is taken.
  EXPECT_EQ(code(call("/app/user/regist", {{"mobile", mobile}, {"password", "abc123"}, {"code", sms}})), 0);
  EXPECT_EQ(code(call("/app/user/mobile", {{"mobile", mobile}})), 0);

  r = call("/app/user/login", {{"mobile", mobile}, {"password", "abc123"}, {"iphone_token", "T"}});
  EXPECT_EQ(code(r), 1);
  EXPECT_EQ(r.value("data").toMap().value("user_id"), data.value("user_id"));
  // The session must be present in the reply, not a null variant.
  EXPECT_NE(r.value("session"), QVariant());
  r = call("/app/user/login", {{"mobile", mobile}, {"password", "abc124"}});
  EXPECT_EQ(code(r), 0);
  EXPECT_FALSE(r.value("msg").toString().isEmpty());
}

TEST_F(DevServerTest, ResetByCodeReplacesThePasswordAndEndsOldSessions) {
  server().addUser("13900139000", "oldpass1");
  const QString oldSession = call("/app/user/login", {{"mobile", "13900139000"}, {"password", "oldpass1"}}).value("session").toString();
  ASSERT_FALSE(oldSession.isEmpty());
  // With is_find set the code is for a reset, so it is refused for a number that has no account.
  EXPECT_EQ(code(call("/app/user/mobile", {{"mobile", "13700137000"}, {"is_find", 1}})), 0);  // unknown number
  ASSERT_EQ(code(call("/app/user/mobile", {{"mobile", "13900139000"}, {"is_find", 1}})), 1);
  const QVariantMap r = call("/app/user/forget", {{"mobile", "13900139000"},
                                                  {"password", "newpass2"},
                                                  {"code", server().lastSmsCode("13900139000")}});
  ASSERT_EQ(code(r), 1);
  EXPECT_EQ(code(call("/app/user/login", {{"mobile", "13900139000"}, {"password", "oldpass1"}})), 0);
  EXPECT_EQ(code(call("/app/user/login", {{"mobile", "13900139000"}, {"password", "newpass2"}})), 1);
  // The session from before the reset now reads as state 4, the same state a signed-out session
  // gets in the session test.
  EXPECT_EQ(call("/app/mirror/ios_light", {{"session_id", oldSession}, {"device_type", "C"}, {"device_version", "05"}})
                .value("login_state")
                .toInt(),
            4);
}

TEST_F(DevServerTest, SmsCodeAllowsOnlyAFewWrongTries) {
  ASSERT_EQ(code(call("/app/user/mobile", {{"mobile", "13500135000"}})), 1);
  const QString sms = server().lastSmsCode("13500135000");
  // smsMaxAttempts comes from the fixture's options, so the test follows the limit the server
  // started with; after that many wrong codes even the right one is refused.
  for (int i = 0; i < options.smsMaxAttempts; ++i)
    EXPECT_EQ(code(call("/app/user/regist", {{"mobile", "13500135000"}, {"password", "abc123"}, {"code", "1"}})), 0);
  EXPECT_EQ(code(call("/app/user/regist", {{"mobile", "13500135000"}, {"password", "abc123"}, {"code", sms}})), 0);
}

TEST_F(DevServerTest, PasswordsAreStoredOnlyAsSaltedHashes) {
  const QString password = "Secret42x";
  // addUser gives the new id, positive on success and 0 when the number is taken.
  const qint64 a = server().addUser("13800000001", password);
  const qint64 b = server().addUser("13800000002", password);
  ASSERT_GT(a, 0);
  ASSERT_GT(b, 0);
  EXPECT_EQ(server().addUser("13800000001", "other1"), 0);  // number taken
  ASSERT_EQ(code(registerByCode("13800000003", password)), 1);
  // Stopped first, so the database file is read with no writer.
  server().stop();

  // Look at every value of every table, texts and blobs alike.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2(server().databasePath().toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  QStringList tables;
  sqlite3_stmt* st = nullptr;
  // Every table name from sqlite_master, one per row.
  sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type = 'table'", -1, &st, nullptr);
  while (sqlite3_step(st) == SQLITE_ROW) tables << reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
  sqlite3_finalize(st);
  int values = 0;
  QList<QByteArray> keys;
  for (const QString& t : tables) {
    // The name in double quotes, so any table name is taken as an identifier.
    sqlite3_prepare_v2(db, ("SELECT * FROM \"" + t + "\"").toUtf8().constData(), -1, &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW) {
      for (int c = 0; c < sqlite3_column_count(st); ++c) {
        // Each column is read as a blob whatever its type, so texts and blobs are searched alike;
        // a NULL gives no bytes and an empty array.
        const QByteArray v(static_cast<const char*>(sqlite3_column_blob(st, c)), sqlite3_column_bytes(st, c));
        EXPECT_FALSE(v.contains(password.toUtf8())) << t.toStdString() << "." << sqlite3_column_name(st, c);
        if (t == "users" && QByteArray(sqlite3_column_name(st, c)) == "pwd_key") keys << v;
        ++values;
      }
    }
    sqlite3_finalize(st);
  }
  sqlite3_close(db);
  EXPECT_GT(values, 0);
  // Three users: the two added directly and the one registered by code.
  ASSERT_EQ(keys.size(), 3);
  EXPECT_NE(keys[0], keys[1]);  // same password, different salt
  // Each stored key is 32 bytes.
  EXPECT_EQ(keys[0].size(), 32);
}

TEST_F(DevServerTest, SessionsExpireAndPhoneCredentialsRenewThem) {
  // A social account, which has no password to renew its session with.
  const qint64 wx = server().addSocialUser("wx", "wx-openid-1", "Nick");
  const QString wxSession = server().createSession(wx);
  server().addUser("13600136000", "abc123");
  const QString phoneSession =
      call("/app/user/login", {{"mobile", "13600136000"}, {"password", "abc123"}}).value("session").toString();
  // The scene fields the catalogue call needs; with() adds the session and credentials to them.
  const QVariantMap scene{{"device_type", "C"}, {"device_version", "05"}};

  QVariantMap r = call("/app/mirror/ios_light", with(scene, {{"session_id", wxSession}}));
  // State 1: the session is live and handed back unchanged.
  EXPECT_EQ(r.value("login_state").toInt(), 1);
  EXPECT_EQ(r.value("session_id").toString(), wxSession);
  EXPECT_EQ(code(r), 1);

  // Ends every session on the server side.
  server().expireSessions();
  r = call("/app/mirror/ios_light", with(scene, {{"session_id", wxSession}, {"wx_openid", "wx-openid-1"}}));
  EXPECT_EQ(r.value("login_state").toInt(), 3);  // an open id alone does not sign anyone in again
  EXPECT_FALSE(r.value("login_msg").toString().isEmpty());
  EXPECT_FALSE(r.contains("data"));

  r = call("/app/mirror/ios_light",
           with(scene, {{"session_id", phoneSession}, {"mobile", "13600136000"}, {"password", "abc123"}}));
  // State 2: phone and password renewed the session under a new id, which then reads as state 1.
  EXPECT_EQ(r.value("login_state").toInt(), 2);
  const QString renewed = r.value("session_id").toString();
  EXPECT_FALSE(renewed.isEmpty());
  EXPECT_NE(renewed, phoneSession);
  EXPECT_EQ(call("/app/mirror/ios_light", with(scene, {{"session_id", renewed}})).value("login_state").toInt(), 1);
  r = call("/app/mirror/ios_light",
           with(scene, {{"session_id", phoneSession}, {"mobile", "13600136000"}, {"password", "wrong1"}}));
  // A wrong password renews nothing: state 3.
  EXPECT_EQ(r.value("login_state").toInt(), 3);

  // Signed out → 4; an account that no longer exists → 5.
  EXPECT_EQ(code(call("/app/user/logout", {{"session_id", renewed}})), 1);
  // Signing out the same session a second time is refused.
  EXPECT_EQ(code(call("/app/user/logout", {{"session_id", renewed}})), 0);
  EXPECT_EQ(call("/app/mirror/ios_light", with(scene, {{"session_id", renewed}})).value("login_state").toInt(), 4);
  const QString doomed = server().createSession(wx);
  // The account is deleted after its session was made, so the session outlives its user.
  ASSERT_TRUE(server().deleteUser(wx));
  EXPECT_EQ(call("/app/mirror/ios_light", with(scene, {{"session_id", doomed}})).value("login_state").toInt(), 5);
}

TEST_F(DevServerTest, PasswordChangeChecksTheOldPasswordAndHandsBackANewSession) {
  const qint64 id = server().addUser("13300133000", "abc123");
  const QString session = server().createSession(id);
  // A wrong old password is refused, yet the session itself stays live, state 1.
  QVariantMap r = call("/app/user/setPwd", {{"session_id", session}, {"old_password", "nope12"}, {"new_password", "xyz789"}});
  EXPECT_EQ(r.value("login_state").toInt(), 1);
  EXPECT_EQ(code(r), 0);
  // "x!" is refused as a new password even with the right old one.
  r = call("/app/user/setPwd", {{"session_id", session}, {"old_password", "abc123"}, {"new_password", "x!"}});
  EXPECT_EQ(code(r), 0);
  r = call("/app/user/setPwd", {{"session_id", session}, {"old_password", "abc123"}, {"new_password", "xyz789"}});
  ASSERT_EQ(code(r), 1);
  EXPECT_EQ(r.value("data").toMap().value("password").toString(), "xyz789");
  // The new session is given under both keys.
  EXPECT_EQ(r.value("session").toString(), r.value("session_id").toString());
  EXPECT_EQ(code(call("/app/user/login", {{"mobile", "13300133000"}, {"password", "xyz789"}})), 1);
}

TEST_F(DevServerTest, MalformedRequestsAreRefusedWithAReason) {
  // Every refusal, whatever its status, comes as text/html with a JSON body of code 0 and a
  // non-empty message, which the loop below checks for each row.
  struct Row {
    const char* what;
    QByteArray method;
    QString path;
    QByteArray type;
    QByteArray body;
    int status;
  } rows[] = {
      {"GET on a POST endpoint", "GET", "/app/user/login", "", "", 405},
      {"JSON body", "POST", "/app/user/login", "application/json", R"({"mobile":"13800138000"})", 415},
      {"field given twice", "POST", "/app/user/login", "application/x-www-form-urlencoded",
       "mobile=13800138000&mobile=13900139000", 400},
      {"not UTF-8", "POST", "/app/user/login", "application/x-www-form-urlencoded", "wx_openid=%FF%FE&wx_name=a", 400},
      {"oversized body", "POST", "/app/user/login", "application/x-www-form-urlencoded",
       "wx_name=" + QByteArray(200 * 1024, 'a'), 413},
      // The cap is the server's own 64 KB, for form bodies too.
      {"form body well under the cap", "POST", "/app/user/login", "application/x-www-form-urlencoded",
       "a=" + QByteArray(4000, 'a') + "&b=" + QByteArray(4000, 'b') + "&c=" + QByteArray(4000, 'c') + "&d=" +
           QByteArray(4000, 'd'),
       200},
      {"form body one byte over the cap", "POST", "/app/user/login", "application/x-www-form-urlencoded",
       "a=" + QByteArray(64 * 1024 - 1, 'a'), 413},
      {"unknown endpoint", "POST", "/app/user/nothing", "application/x-www-form-urlencoded", "a=1", 404},
      {"picture path escaping its folder", "GET", "/upload/..%2fdevserver.db", "", "", 404},
  };
  // The well-under row (about 16 KB) passes the size check with a 200, but its login still fails
  // with code 0, so it meets the same checks. "a=" plus 65535 bytes is 65537, one over 65536.
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    const RawReply reply = raw(r.method, r.path, r.type, r.body);
    EXPECT_EQ(reply.status, r.status);
    EXPECT_EQ(reply.contentType, "text/html");
    EXPECT_EQ(reply.json.value("code").toInt(), 0);
    EXPECT_FALSE(reply.json.value("msg").toString().isEmpty());
  }
  // Well-formed but missing what the endpoint needs: a refusal the app can show.
  const QVariantMap r = call("/app/user/login", {{"iphone_token", "T"}});
  EXPECT_EQ(code(r), 0);
  EXPECT_FALSE(r.value("msg").toString().isEmpty());
}

TEST_F(DevServerTest, StoredUsersSurviveRestartsAndConcurrentSignUps) {
  // Eight clients register at once; every account is there after a restart.
  HttpClient client;
  // Each success adds 1 and each error 100, so any error pushes the total past 8 and fails the
  // exact check below.
  int replies = 0;
  for (int i = 0; i < 8; ++i) {
    const QString mobile = QString("1880000000%1").arg(i);
    // Codes are asked one after another; only the registrations below go out together.
    ASSERT_EQ(code(call("/app/user/mobile", {{"mobile", mobile}})), 1);
  }
  for (int i = 0; i < 8; ++i) {
    const QString mobile = QString("1880000000%1").arg(i);
    // Posted without waiting, so all eight are in flight on one client at once.
    client.post(QUrl(server().url() + "/app/user/regist"),
                {{"mobile", mobile}, {"password", "abc123"}, {"code", server().lastSmsCode(mobile)}},
                [&](const QVariant& v) { replies += JsonReply::numberEquals(v.toMap().value("code"), 1); },
                [&](const HttpError&) { replies += 100; });
  }
  ASSERT_TRUE(waitFor([&] { return replies >= 8; }, 20000));
  EXPECT_EQ(replies, 8);
  // Every account must come back from the database after the restart.
  restartServer();
  EXPECT_EQ(server().userCount(), 8);
  for (int i = 0; i < 8; ++i)
    EXPECT_EQ(code(call("/app/user/login", {{"mobile", QString("1880000000%1").arg(i)}, {"password", "abc123"}})), 1);
}

TEST_F(DevServerTest, SceneCatalogueListsScenesWhosePicturesItServes) {
  // A session for a social account is enough to read the catalogue.
  const QString session = server().createSession(server().addSocialUser("sina", "s-1", "Weibo"));
  QVariantMap r = call("/app/mirror/ios_light", {{"session_id", session}, {"device_type", "C"}, {"device_version", "05"}});
  ASSERT_EQ(code(r), 1);
  const QVariantList scenes = r.value("data").toList();
  // Two scenes for device C, version 05.
  ASSERT_EQ(scenes.size(), 2);
  const QStringList pictureKeys{"summary_img_path", "nav_img_path", "bottom_img_path", "middle_img", "background_img",
                                "left_img1",        "left_img5",    "right_img1",      "right_img5"};
  for (const QVariant& s : scenes) {
    const QVariantMap scene = s.toMap();
    for (const char* k : {"light_name", "light_source", "source_color", "index_color", "light_summary", "summary_color",
                          "light_code"})
      EXPECT_FALSE(scene.value(k).toString().isEmpty()) << k;
    // Such as "255-128-0": three groups of one to three digits joined by dashes.
    EXPECT_TRUE(QRegularExpression("^\\d{1,3}-\\d{1,3}-\\d{1,3}$").match(scene.value("index_color").toString()).hasMatch());
    for (const QString& k : pictureKeys) {
      HttpClient client;
      QByteArray bytes;
      bool done = false;
      // Every picture path a scene names must be served and decode as an image.
      client.get(QUrl(server().url() + scene.value(k).toString()), {}, [&](const QByteArray& b) { bytes = b, done = true; },
                 [&](const HttpError&) { done = true; });
      ASSERT_TRUE(waitFor([&] { return done; }));
      EXPECT_FALSE(QImage::fromData(bytes).isNull()) << k.toStdString();
    }
  }
  // Another device type gets none of them.
  r = call("/app/mirror/ios_light", {{"session_id", session}, {"device_type", "A"}, {"device_version", "01"}});
  // A device type and version with no scenes get an empty list.
  EXPECT_TRUE(r.value("data").toList().isEmpty());
}

TEST_F(DevServerTest, CatalogueFileReplacesTheDefaultsAndItsPicturesAreServed) {
  // Stopped first, so the new catalogueDir takes effect on restart.
  server().stop();
  QTemporaryDir shipped;
  options.catalogueDir = shipped.path();
  QDir().mkpath(shipped.filePath("upload/snow"));
  QImage pic(10, 20, QImage::Format_RGB32);
  pic.fill(Qt::white);
  ASSERT_TRUE(pic.save(shipped.filePath("upload/snow/nav.png")));
  QFile f(shipped.filePath("catalogue.json"));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  // Three entries: a valid scene carrying an unknown key, an object with no light_name, and a bare
  // number. Only the first is expected to be listed, and without the unknown key.
  f.write(R"([{"light_name":"雪","light_code":"X1","device_type":"C","device_version":"05","nav_img_path":"/upload/snow/nav.png","evil":"x"},
              {"light_source":"no name"}, 7])");
  f.close();
  restartServer();
  const QString session = server().createSession(server().addSocialUser("wx", "w", "n"));
  const QVariantList scenes =
      call("/app/mirror/ios_light", {{"session_id", session}, {"device_type", "C"}, {"device_version", "05"}}).value("data").toList();
  ASSERT_EQ(scenes.size(), 1);
  EXPECT_EQ(scenes[0].toMap().value("light_name").toString(), "雪");
  EXPECT_FALSE(scenes[0].toMap().contains("evil"));
  // The picture comes from the catalogue's own folder, with a PNG content type.
  const RawReply picture = raw("GET", "/upload/snow/nav.png", "", "");
  EXPECT_EQ(picture.status, 200);
  EXPECT_EQ(picture.contentType, "image/png");
}

TEST_F(DevServerTest, UploadReportsFeedTheMediaListsOfTheirOwnUser) {
  // Two users, so each list can be checked against the other's reports.
  const QString alice = server().createSession(server().addUser("13100131000", "abc123"));
  const QString bob = server().createSession(server().addUser("13100131001", "abc123"));
  const QVariantMap tokens = call("/uptoken.php", {});
  EXPECT_FALSE(tokens.value("img_token").toString().isEmpty());
  EXPECT_NE(tokens.value("img_token"), tokens.value("video_token"));

  EXPECT_EQ(code(call("/app/mirror/upload_mirror_img", {{"session_id", alice}, {"img", "abc.jpg"}})), 1);
  EXPECT_EQ(code(call("/app/mirror/upload_mirror_video", {{"session_id", alice}, {"video", "abc.mov"}})), 1);
  // An empty name is refused.
  EXPECT_EQ(code(call("/app/mirror/upload_mirror_img", {{"session_id", alice}, {"img", ""}})), 0);

  QVariantList items = call("/app/mirror/mirror_img", {{"session_id", alice}, {"update_time", 0}}).value("data").toList();
  ASSERT_EQ(items.size(), 1);
  EXPECT_EQ(items[0].toMap().value("img_path").toString(), "abc.jpg");
  items = call("/app/mirror/mirror_video", {{"session_id", alice}, {"update_time", 0}}).value("data").toList();
  ASSERT_EQ(items.size(), 1);
  EXPECT_EQ(items[0].toMap().value("video_path").toString(), "abc.mov");
  // An update_time far in the future lists nothing, while 0 lists everything: only items after the
  // time given come back.
  EXPECT_TRUE(call("/app/mirror/mirror_img", {{"session_id", alice}, {"update_time", 4102444800LL}}).value("data").toList().isEmpty());
  EXPECT_TRUE(call("/app/mirror/mirror_img", {{"session_id", bob}, {"update_time", 0}}).value("data").toList().isEmpty());
  // An update_time that is not a number is refused.
  EXPECT_EQ(code(call("/app/mirror/mirror_img", {{"session_id", bob}, {"update_time", "soon"}})), 0);
}

TEST_F(DevServerTest, UploadNamesAreKeptAsBareFileNames) {
  const QString session = server().createSession(server().addUser("13100131002", "abc123"));
  // Each name is cut to its last path part, with either slash kind as separator and any query or
  // fragment dropped. A name whose last part is empty or "..", or that holds a newline, is
  // refused.
  const struct {
    QString given, kept;  // kept empty: refused
  } rows[] = {
      {"abc.jpg", "abc.jpg"},
      {"http://evil.example/x/y/abc.jpg", "abc.jpg"},
      {"file:///etc/passwd", "passwd"},
      {"../../devserver.db", "devserver.db"},
      {"C:\\Users\\me\\b.jpg", "b.jpg"},
      {"https://h/p.jpg?u=/etc/x#/y", "p.jpg"},
      {"photos/", ""},
      {"..", ""},
      {"a\nb.jpg", ""},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.given.toStdString());
    EXPECT_EQ(code(call("/app/mirror/upload_mirror_img", {{"session_id", session}, {"img", r.given}})), r.kept.isEmpty() ? 0 : 1);
  }
  QStringList kept;
  for (const QVariant& item : call("/app/mirror/mirror_img", {{"session_id", session}, {"update_time", 0}}).value("data").toList())
    kept << item.toMap().value("img_path").toString();
  QStringList expected;
  for (const auto& r : rows)
    if (!r.kept.isEmpty()) expected << r.kept;
  // Kept names come back in the order they were reported.
  EXPECT_EQ(kept, expected);
}

TEST_F(DevServerTest, PicturesAreServedOnlyFromInsideTheirFolder) {
  // Files outside the upload folder: a secret that must never be served and a victim that must
  // never be written.
  QTemporaryDir outside;
  QFile secret(outside.filePath("secret.png"));
  ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
  secret.write("outside secret");
  secret.close();
  QFile victim(outside.filePath("victim.png"));
  ASSERT_TRUE(victim.open(QIODevice::WriteOnly));
  victim.write("keep me");
  victim.close();
  QDir upload(dataDir() + "/upload");
  ASSERT_TRUE(upload.mkpath("scenes/coast"));
  QImage pic(4, 4, QImage::Format_RGB32);
  pic.fill(Qt::red);
  ASSERT_TRUE(pic.save(upload.filePath("real.png")));
  // Links from inside the folder to /etc/passwd, to the outside file, to the outside directory,
  // and to a file inside the folder.
  ASSERT_TRUE(QFile::link("/etc/passwd", upload.filePath("passwd.png")));
  ASSERT_TRUE(QFile::link(secret.fileName(), upload.filePath("pwn.png")));
  ASSERT_TRUE(QFile::link(outside.path(), upload.filePath("out")));
  // alias.png points inside the folder and is the only link expected to be served.
  ASSERT_TRUE(QFile::link(upload.filePath("real.png"), upload.filePath("alias.png")));
  ASSERT_TRUE(QFile::link(victim.fileName(), upload.filePath("scenes/coast/nav.png")));  // where a default is kept
  ASSERT_TRUE(QFile::link(outside.path(), upload.filePath("scenes/starry")));

  // A scene folder that links outside still answers 200 with a drawn picture, while nothing is
  // made in the outside directory.
  const struct {
    const char* path;
    int status;
  } rows[] = {
      {"/upload/passwd.png", 404},  {"/upload/pwn.png", 404},          {"/upload/out/secret.png", 404},
      {"/upload/alias.png", 200},   {"/upload/real.png", 200},         {"/upload/scenes/coast/nav.png", 404},
      {"/upload/scenes/starry/nav.png", 200},  // drawn, but not kept through the link
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.path);
    const RawReply reply = raw("GET", r.path, "", "");
    EXPECT_EQ(reply.status, r.status);
    EXPECT_FALSE(reply.body.contains("root:")) << "served /etc/passwd";
    EXPECT_FALSE(reply.body.contains("outside secret"));
  }
  // The victim keeps its bytes, and the outside directory holds only the two files made above.
  ASSERT_TRUE(victim.open(QIODevice::ReadOnly));
  EXPECT_EQ(victim.readAll(), "keep me");
  EXPECT_EQ(QDir(outside.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList({"secret.png", "victim.png"}));

  // The whole folder of kept defaults leads out: the picture is drawn, nothing is made there.
  QTemporaryDir elsewhere;
  // The whole scenes folder is replaced by a link.
  ASSERT_TRUE(QDir(upload.filePath("scenes")).removeRecursively());
  ASSERT_TRUE(QFile::link(elsewhere.path(), upload.filePath("scenes")));
  EXPECT_EQ(raw("GET", "/upload/scenes/coast/nav.png", "", "").status, 200);
  EXPECT_TRUE(QDir(elsewhere.path()).isEmpty());
}

// Requests the server holds back are answered by a clock the test moves.
class DevServerGuessingTest : public DevServerTest {
protected:
  // The clock must be set before DevServerTest::SetUp, which starts the server.
  void SetUp() override {
    options.clock = [this] { return m_now.load(); };
    DevServerTest::SetUp();
  }
  void advanceSec(qint64 s) { m_now += s; }

private:
  std::atomic<qint64> m_now{1'800'000'000};
};

TEST_F(DevServerGuessingTest, SmsCodesAllowFiveWrongGuessesPerNumberPerWindow) {
  const QString mobile = "13500135001";
  enum Action { Ask, Wrong, Right, OtherNumberRight };
  enum Outcome { SameCode, NewCode, Refused, Locked, Accepted };
  // Times step by step: 0, 1, 2, 3, 4, 14, 15, 16, 16, 77, 78, 608 s. The re-sent code at 14 s is
  // the same one and keeps its four wrong guesses. The lock from 16 s still holds at 78 s and is
  // gone by 608 s.
  const struct {
    const char* what;
    qint64 advance;
    Action action;
    Outcome outcome;
  } steps[] = {
      {"first code", 0, Ask, NewCode},
      {"wrong 1", 1, Wrong, Refused},
      {"wrong 2", 1, Wrong, Refused},
      {"wrong 3", 1, Wrong, Refused},
      {"wrong 4", 1, Wrong, Refused},
      {"asking again within the resend window", 10, Ask, SameCode},
      {"wrong 5: the re-sent code kept its count", 1, Wrong, Refused},
      {"the right code, past the limit", 1, Right, Locked},
      {"another number is not held back", 0, OtherNumberRight, Accepted},
      {"a new code after the resend window", 61, Ask, NewCode},
      {"the new code, still in the window", 1, Right, Locked},
      {"the window over", 530, Right, Accepted},
  };
  // The other number gets its code before the steps, so its right code is there when that step
  // comes.
  ASSERT_EQ(code(call("/app/user/mobile", {{"mobile", "13500135002"}})), 1);
  QString last;
  for (const auto& st : steps) {
    SCOPED_TRACE(st.what);
    advanceSec(st.advance);
    if (st.action == Ask) {
      ASSERT_EQ(code(call("/app/user/mobile", {{"mobile", mobile}})), 1);
      const QString sms = server().lastSmsCode(mobile);
      EXPECT_EQ(st.outcome == SameCode, sms == last);
      last = sms;
      continue;
    }
    const QString number = st.action == OtherNumberRight ? "13500135002" : mobile;
    // Derived from the last code so it always differs from it, as in the registration test.
    const QString guess = st.action == Wrong ? QString::number(last.toInt() % 900000 + 100001) : server().lastSmsCode(number);
    const QVariantMap r = call("/app/user/regist", {{"mobile", number}, {"password", "abc123"}, {"code", guess}});
    EXPECT_EQ(code(r), st.outcome == Accepted ? 1 : 0);
    // Locked is told apart by the server's too-many-tries wording in the message.
    EXPECT_EQ(r.value("msg").toString().contains("次数过多"), st.outcome == Locked) << r.value("msg").toString().toStdString();
  }
}

TEST_F(DevServerGuessingTest, AClientLoopingOverCodesAndGuessesGetsOneCodeAndFiveGuesses) {
  // For 20 s: ask for a code, guess five times, again and again.
  const QString mobile = "13500135003";
  QSet<QString> codes;
  int checked = 0, heldBack = 0;
  // 40 rounds with one second on every other round: 20 s in all, 40 code requests and 200 wrong
  // guesses.
  for (int round = 0; round < 40; ++round) {
    if (round % 2 == 0) advanceSec(1);
    ASSERT_EQ(code(call("/app/user/mobile", {{"mobile", mobile}})), 1);
    const QString sms = server().lastSmsCode(mobile);
    codes.insert(sms);
    for (int guess = 0; guess < 5; ++guess) {
      // Guesses run from 100000 up to 100199; one that hits the code is moved 1000 up, past that
      // range, so it stays wrong.
      int g = 100000 + round * 5 + guess;
      if (QString::number(g) == sms) g += 1000;  // a wrong guess every time
      const QVariantMap r = call("/app/user/regist", {{"mobile", mobile}, {"password", "abc123"}, {"code", g}});
      (r.value("msg").toString().contains("次数过多") ? heldBack : checked) += 1;
    }
  }
  // The resend window spans all 20 s, so only one code is sent; only its first five guesses are
  // checked and the other 195 are held back.
  EXPECT_EQ(codes.size(), 1);
  EXPECT_EQ(checked, 5);
  EXPECT_EQ(heldBack, 195);
}

TEST_F(DevServerGuessingTest, PasswordGuessesBackOffPerNumber) {
  const QString mobile = "13300133001";
  const qint64 id = server().addUser(mobile, "abc123");
  server().addUser("13300133002", "abc123");
  const QString session = server().createSession(id);
  enum Via { Login, Renewal, Change, OtherNumber };
  enum Outcome { Right, Wrong, HeldBack };
  // Login, renewal and password change all count against the same number. After the fifth miss the
  // next try must wait 1 s, after the sixth 2 s and after the seventh 4 s. A right password starts
  // the count over, so one more miss still leaves room for the right one.
  const struct {
    const char* what;
    qint64 advance;
    Via via;
    const char* password;
    Outcome outcome;
  } steps[] = {
      {"wrong 1", 0, Login, "nope11", Wrong},
      {"wrong 2", 0, Login, "nope12", Wrong},
      {"wrong 3", 0, Renewal, "nope13", Wrong},
      {"wrong 4", 0, Change, "nope14", Wrong},
      {"wrong 5", 0, Login, "nope15", Wrong},
      {"the right one, too soon", 0, Login, "abc123", HeldBack},
      {"renewal, too soon", 0, Renewal, "abc123", HeldBack},
      {"another number is not held back", 0, OtherNumber, "abc123", Right},
      {"1 s after the fifth miss", 1, Login, "nope16", Wrong},
      {"1 s after the sixth: the wait has doubled", 1, Change, "abc123", HeldBack},
      {"2 s after the sixth", 1, Login, "nope17", Wrong},
      {"2 s after the seventh: doubled again", 2, Login, "abc123", HeldBack},
      {"4 s after the seventh", 2, Login, "abc123", Right},
      {"the count starts over", 0, Login, "nope18", Wrong},
      {"with four to go", 0, Login, "abc123", Right},
  };
  for (const auto& st : steps) {
    SCOPED_TRACE(st.what);
    advanceSec(st.advance);
    QVariantMap r;
    Outcome got = Wrong;
    switch (st.via) {
      case Login:
      case OtherNumber:
        r = call("/app/user/login", {{"mobile", st.via == Login ? mobile : "13300133002"}, {"password", st.password}});
        got = code(r) == 1 ? Right : r.value("msg").toString().contains("次数过多") ? HeldBack : Wrong;
        break;
      case Renewal:
        // Only whether the session was renewed shows: a held-back renewal is refused like a wrong one.
        server().expireSessions();
        // Every session was just ended, so this call reaches state 2 only by renewing with the
        // password.
        r = call("/app/mirror/ios_light", {{"session_id", session}, {"mobile", mobile}, {"password", st.password},
                                           {"device_type", "C"}, {"device_version", "05"}});
        // The renewal row is checked here and skips the shared check below.
        EXPECT_EQ(r.value("login_state").toInt() == 2, st.outcome == Right);
        continue;
      case Change: {
        // A new session for each attempt; the new password equals the old, so a success leaves the
        // password as it was for the rows after it.
        const QString live = server().createSession(id);
        r = call("/app/user/setPwd", {{"session_id", live}, {"old_password", st.password}, {"new_password", st.password}});
        got = code(r) == 1 ? Right : r.value("msg").toString().contains("次数过多") ? HeldBack : Wrong;
        break;
      }
    }
    EXPECT_EQ(got, st.outcome) << r.value("msg").toString().toStdString();
  }
  // While held back, no password is checked: a burst of guesses costs nothing.
  for (int i = 0; i < 5; ++i) call("/app/user/login", {{"mobile", mobile}, {"password", "nope" + QString::number(20 + i)}});
  int checked = 0;
  // The five guesses above reach the limit again, so all fifty here are held back.
  for (int i = 0; i < 50; ++i)
    checked += !call("/app/user/login", {{"mobile", mobile}, {"password", "x"}}).value("msg").toString().contains("次数过多");
  EXPECT_EQ(checked, 0);
}

// Guesses sent all at once count as if they came one after another: no more are checked than
// the back-off allows, and a right password among them is not turned away.
TEST_F(DevServerGuessingTest, PasswordGuessesSentAtOnceAreCheckedNoMoreThanOneAfterAnother) {
  // Hashing at full cost, so that every guess of a burst is still being checked when the others come.
  server().stop();
  options.kdfIterations = 100000;
  // Restarted so the new hashing cost takes effect.
  restartServer();
  const QString mobile = "13300133101";
  ASSERT_GT(server().addUser(mobile, "abc123"), 0);
  // Trace: 60 wrong on a fresh account get 5 checks and 55 hold-backs. 20 more at once get none.
  // After 1 s one more is checked. 2 s later twelve right passwords at once all sign in, ending
  // the back-off, and 60 wrong again get 5 checks.
  const struct {
    const char* what;
    qint64 advance;
    int wrong, right;
    int checkedWrong, signedIn;
  } bursts[] = {
      {"a fresh account: five of sixty wrong guesses", 0, 60, 0, 5, 0},
      {"while it must wait", 0, 20, 0, 0, 0},
      {"the wait over: one more", 1, 20, 0, 1, 0},
      {"the owner on many devices at once, the wait over", 2, 0, 12, 0, 12},
      {"the count started over", 0, 60, 0, 5, 0},
  };
  for (const auto& b : bursts) {
    SCOPED_TRACE(b.what);
    advanceSec(b.advance);
    QList<QVariantMap> forms;
    for (int i = 0; i < b.wrong; ++i)
      forms << QVariantMap{{"mobile", mobile}, {"password", QString("nope%1").arg(i, 2, 10, QChar('0'))}};
    for (int i = 0; i < b.right; ++i) forms << QVariantMap{{"mobile", mobile}, {"password", "abc123"}};
    int checkedWrong = 0, signedIn = 0, heldBack = 0;
    for (const QVariantMap& r : postAtOnce(server().port(), "/app/user/login", forms)) {
      const QString msg = r.value("msg").toString();
      // Each answer must be a sign-in, a hold-back known by its wording, or the exact
      // wrong-credentials message; anything else fails the test.
      if (code(r) == 1)
        ++signedIn;
      else if (msg.contains("次数过多"))
        ++heldBack;
      else if (msg == "手机号或密码错误")
        ++checkedWrong;
      else
        ADD_FAILURE() << "unexpected answer: " << QJsonDocument(QJsonObject::fromVariantMap(r)).toJson().toStdString();
    }
    EXPECT_EQ(checkedWrong, b.checkedWrong);
    EXPECT_EQ(signedIn, b.signedIn);
    // Every answer that was neither checked nor a sign-in must have been held back.
    EXPECT_EQ(heldBack, b.wrong + b.right - b.checkedWrong - b.signedIn);
  }
}

TEST_F(DevServerGuessingTest, SmsCodeGuessesSentAtOnceGetNoMoreThanFiveChecks) {
  const QString mobile = "13500135101";
  ASSERT_EQ(code(call("/app/user/mobile", {{"mobile", mobile}})), 1);
  const QString sms = server().lastSmsCode(mobile);
  QList<QVariantMap> guesses;
  for (int i = 0; i < 60; ++i) {
    // A guess that hits the code is replaced by 999999.
    const QString guess = QString::number(100000 + i) == sms ? "999999" : QString::number(100000 + i);
    guesses << QVariantMap{{"mobile", mobile}, {"password", "abc123"}, {"code", guess}};
  }
  int checked = 0, heldBack = 0;
  for (const QVariantMap& r : postAtOnce(server().port(), "/app/user/regist", guesses))
    (r.value("msg").toString().contains("次数过多") ? heldBack : checked) += 1;
  // Sixty at once get exactly the five checks that one after another would get.
  EXPECT_EQ(checked, 5);
  EXPECT_EQ(heldBack, 55);
  // The right code sent afterwards is held back as well.
  EXPECT_TRUE(call("/app/user/regist", {{"mobile", mobile}, {"password", "abc123"}, {"code", sms}})
                  .value("msg")
                  .toString()
                  .contains("次数过多"));

  // The right code sent from several clients at once makes one account.
  const QString other = "13500135102";
  ASSERT_EQ(code(call("/app/user/mobile", {{"mobile", other}})), 1);
  const QVariantMap right{{"mobile", other}, {"password", "abc123"}, {"code", server().lastSmsCode(other)}};
  int registered = 0;
  // Ten identical registrations at once.
  for (const QVariantMap& r : postAtOnce(server().port(), "/app/user/regist", QList<QVariantMap>(10, right)))
    registered += code(r) == 1;
  EXPECT_EQ(registered, 1);
  // One user in all: the first number never got an account.
  EXPECT_EQ(server().userCount(), 1);
}

TEST_F(DevServerTest, SlowClientsCannotStarveOrdinaryRequests) {
  // As few workers as httplib's own pool, so slow clients could take them all.
  server().stop();
  // Eight workers, so 50 slow connections outnumber them more than six to one.
  options.maxWorkers = 8;
  options.uploadTokensPerMinute = 0;  // the ordinary requests here are token requests, as fast as they come
  restartServer();
  // 50 connections, each sending one header line every 2 s, for 6 s; meanwhile one client
  // asks for upload tokens one request after another.
  std::atomic<bool> attacking{true};
  // Holds 50 connections, each with its request line sent and its head never finished.
  std::thread attacker([port = server().port(), &attacking] {
    std::vector<std::unique_ptr<RawConnection>> conns;
    for (int i = 0; i < 50; ++i) {
      conns.push_back(std::make_unique<RawConnection>(port));
      conns.back()->send("POST /app/user/login HTTP/1.1\r\nHost: 127.0.0.1\r\n");
    }
    for (int line = 0; attacking; ++line) {
      // Sleeps in 100 ms slices so the thread stops within one slice once the flag clears, while
      // each connection gets one header line every 2 s.
      for (int slice = 0; slice < 20 && attacking; ++slice) std::this_thread::sleep_for(std::chrono::milliseconds(100));
      for (auto& c : conns) {
        if (!c->isOpen()) {  // cut off: come back, as an attacker would
          c = std::make_unique<RawConnection>(port);
          c->send("POST /app/user/login HTTP/1.1\r\nHost: 127.0.0.1\r\n");
        }
        c->send(QByteArray("X-Slow-") + QByteArray::number(line) + ": 1\r\n");
      }
    }
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // every slow connection is in
  int answered = 0;
  qint64 slowest = 0;
  bool stalled = false;
  QElapsedTimer attack;
  attack.start();
  // Token requests one after another for 6 s; one that takes over 3 s or fails ends the loop as a
  // stall.
  while (!stalled && attack.elapsed() < 6000) {
    QElapsedTimer one;
    one.start();
    HttpClient client;
    bool done = false, ok = false;
    client.post(QUrl(server().url() + "/uptoken.php"), {}, [&](const QVariant& v) { ok = code(v.toMap()) == 1, done = true; },
                [&](const HttpError&) { done = true; });
    stalled = !waitFor([&] { return done; }, 3000) || !ok;
    if (stalled) break;
    ++answered;
    slowest = std::max(slowest, one.elapsed());
  }
  attacking = false;
  attacker.join();
  std::printf("answered %d requests in 6 s among 50 slow connections; slowest %lld ms\n", answered, qint64(slowest));
  RecordProperty("answered_during_attack", answered);
  EXPECT_FALSE(stalled) << "a request went unanswered for 3 s";
  // At least 20 answers in the 6 s, none slower than 2 s.
  EXPECT_GE(answered, 20);
  EXPECT_LT(slowest, 2000);
}

TEST_F(DevServerTest, RequestsThatDoNotArriveInTimeAreCutOff) {
  server().stop();
  // Each request must arrive whole within 1000 ms.
  options.requestReadMs = 1000;
  restartServer();
  // A silent connection, a head that grows by a line every 200 ms, and 5000 declared body bytes
  // sent 10 at a time, which would take about 100 s. Each must be closed between 0.8 and 2.5 s,
  // even while bytes keep coming.
  const struct {
    const char* what;
    QByteArray start;
    QByteArray each200ms;
  } rows[] = {
      {"silent connection", "", ""},
      {"head one line at a time", "POST /app/user/login HTTP/1.1\r\n", "X-Slow: 1\r\n"},
      {"body a few bytes at a time",
       "POST /app/user/login HTTP/1.1\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: 5000\r\n\r\n",
       "a=aaaaaaaa"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    RawConnection c(server().port());
    ASSERT_TRUE(c.isOpen());
    c.send(r.start);
    QElapsedTimer t;
    t.start();
    bool closed = false;
    while (!closed && t.elapsed() < 4000) {
      // Waits up to 200 ms for a close, then sends the next piece.
      closed = c.closedWithin(200);
      if (!r.each200ms.isEmpty()) c.send(r.each200ms);
    }
    EXPECT_TRUE(closed);
    EXPECT_GE(t.elapsed(), 800);
    EXPECT_LT(t.elapsed(), 2500);
  }
  EXPECT_EQ(code(call("/uptoken.php", {})), 1);  // and ordinary requests go on
}

TEST_F(DevServerTest, StopIsPromptWithClientsAttached) {
  // A logout reply held for 60 s, so one connection waits on a busy handler during the stop.
  devserver::DevServer::CannedReply slow;
  slow.body = R"({"code":1})";
  slow.delayMs = 60000;
  server().setCannedReply("/app/user/logout", slow);
  std::vector<std::unique_ptr<RawConnection>> clients;
  // 20 idle connections and 20 with half a body: 100 bytes declared, 2 sent.
  for (int i = 0; i < 20; ++i) {
    clients.push_back(std::make_unique<RawConnection>(server().port()));  // idle
    clients.push_back(std::make_unique<RawConnection>(server().port()));
    clients.back()->send("POST /app/user/login HTTP/1.1\r\nContent-Length: 100\r\n\r\na=");  // half a body
  }
  clients.push_back(std::make_unique<RawConnection>(server().port()));
  clients.back()->send("POST /app/user/logout HTTP/1.1\r\nContent-Length: 0\r\n\r\n");  // waiting on its reply
  // Time for the server to take in every connection.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  QElapsedTimer t;
  t.start();
  server().stop();
  // Within 1 s even with the 60 s reply still pending.
  EXPECT_LT(t.elapsed(), 1000);
  EXPECT_FALSE(server().isRunning());
  // Each client must see its connection closed.
  for (auto& c : clients) EXPECT_TRUE(c->closedWithin(1000));
}

TEST_F(DevServerTest, TheOldestWaitingConnectionsMakeRoomForNewOnes) {
  server().stop();
  // At most 20 connections may wait for their request.
  options.maxWaiting = 20;
  restartServer();
  std::vector<std::unique_ptr<RawConnection>> silent;
  for (int i = 0; i < 50; ++i) silent.push_back(std::make_unique<RawConnection>(server().port()));
  // A normal request is still served with 50 silent connections open.
  EXPECT_EQ(code(call("/uptoken.php", {})), 1);
  int dropped = 0;
  for (auto& c : silent) dropped += c->closedWithin(50);
  // 50 silent against room for 20: at least 30 are dropped, while the newest stays open.
  EXPECT_GE(dropped, 30);
  EXPECT_TRUE(silent.back()->isOpen());  // the newest still wait their turn
}

// A second server asked for a port another one listens on refuses to start: sharing it would
// split the connections between the two, each answering requests meant for the other.
TEST_F(DevServerTest, APortInUseIsRefusedNotShared) {
  // A second server asks for the main port or for the cloud port, and its error must name the port
  // it could not take.
  const int cloudPort = QUrl(server().cloudUrl()).port();
  const struct {
    int port;
    int cloudPort;
    QString named;
  } rows[] = {{server().port(), 0, QString(":%1").arg(server().port())},
              {0, cloudPort, QString(":%1").arg(cloudPort)}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.named.toStdString());
    QTemporaryDir dir;
    devserver::DevServer::Options o;
    o.dataDir = dir.path();
    o.port = r.port;
    o.cloudPort = r.cloudPort;
    o.kdfIterations = 2000;
    // In its own data directory, so only the port is shared.
    devserver::DevServer second(o);
    QString error;
    EXPECT_FALSE(second.start(&error));
    EXPECT_TRUE(error.contains(r.named)) << error.toStdString();
    EXPECT_FALSE(second.isRunning());
  }
  EXPECT_EQ(code(call("/uptoken.php", {})), 1);  // the first one still answers
}

TEST(RequestGate, TellsWhenAWholeRequestIsThere) {
  // Arrived once the head ends, with CRLF or bare LF line ends, and the declared body is all
  // there; Content-Length matches in any case, with its spaces trimmed. A length over the 100-byte
  // limit, negative or too large to parse, or chunked encoding, counts as arrived right after the
  // head, so the request is passed on at once instead of waited for; X-Content-Length is not taken
  // as a length.
  const struct {
    std::string_view received;
    bool arrived;
  } rows[] = {
      {"", false},
      {"GET / HTTP/1.1\r\nHost: a\r\n", false},
      {"GET / HTTP/1.1\r\nHost: a\r\n\r\n", true},
      {"GET / HTTP/1.1\nHost: a\n\n", true},
      {"POST / HTTP/1.1\r\nContent-Length: 5\r\n\r\nabcd", false},
      {"POST / HTTP/1.1\r\ncontent-LENGTH:  5 \r\n\r\nabcde", true},
      {"POST / HTTP/1.1\r\nContent-Length: 101\r\n\r\n", true},  // over the limit: a worker refuses it
      {"POST / HTTP/1.1\r\nContent-Length: -1\r\n\r\n", true},
      {"POST / HTTP/1.1\r\nContent-Length: 99999999999999999999999\r\n\r\n", true},
      {"POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n", true},
      {"POST / HTTP/1.1\r\nX-Content-Length: 50\r\n\r\n", true},
      {"\r\n", true},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(std::string(r.received));
    EXPECT_EQ(devserver::RequestGate::requestArrived(r.received, 100), r.arrived);
  }
}
