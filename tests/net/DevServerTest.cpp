#include "platform/net/HttpClient.h"
#include "platform/net/JsonReply.h"
#include "platform/sqlite/SqliteDatabase.h"
#include "support/DevServerFixture.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <sqlite3.h>

using namespace platform;

namespace {

QVariantMap with(QVariantMap base, const QVariantMap& extra) {
  base.insert(extra);
  return base;
}

struct RawReply {
  int status = 0;
  QString contentType;
  QVariantMap json;
};

}  // namespace

class DevServerTest : public DevServerFixture {
protected:
  void SetUp() override {
    options.kdfIterations = 2000;  // hashing cost is not what these tests are about
    DevServerFixture::SetUp();
  }

  // POSTs a form through the app's HTTP client; the decoded JSON object.
  QVariantMap call(const QString& path, const QVariantMap& fields) {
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
    QNetworkAccessManager nam;
    QNetworkRequest req(QUrl(server().url() + path));
    if (!contentType.isEmpty()) req.setRawHeader("Content-Type", contentType);
    QNetworkReply* reply = nam.sendCustomRequest(req, method, body);
    EXPECT_TRUE(waitFor([reply] { return reply->isFinished(); }));
    RawReply out;
    out.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    out.contentType = JsonReply::mimeType(reply->rawHeader("Content-Type"));
    out.json = QJsonDocument::fromJson(reply->readAll()).object().toVariantMap();
    reply->deleteLater();
    return out;
  }

  static int code(const QVariantMap& reply) { return reply.value("code").toInt(); }

  // Registers a number through the SMS-code flow; the sign-in reply.
  QVariantMap registerByCode(const QString& mobile, const QString& password) {
    EXPECT_EQ(code(call("/app/user/mobile", {{"mobile", mobile}})), 1);
    return call("/app/user/regist",
                {{"mobile", mobile}, {"password", password}, {"code", server().lastSmsCode(mobile)}, {"iphone_token", "T"}});
  }
};

TEST_F(DevServerTest, RegistrationBySmsCodeThenPhoneSignIn) {
  const QString mobile = "13800138000";
  EXPECT_EQ(code(call("/app/user/login", {{"mobile", mobile}, {"password", "abc123"}})), 3);  // not registered

  EXPECT_EQ(code(call("/app/user/mobile", {{"mobile", mobile}})), 1);
  const QString sms = server().lastSmsCode(mobile);
  EXPECT_TRUE(QRegularExpression("^[0-9]{6}$").match(sms).hasMatch()) << sms.toStdString();
  EXPECT_TRUE(server().logLines().join("\n").contains(sms));  // "sent" through the log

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
  EXPECT_NE(r.value("session"), QVariant());
  r = call("/app/user/login", {{"mobile", mobile}, {"password", "abc124"}});
  EXPECT_EQ(code(r), 0);
  EXPECT_FALSE(r.value("msg").toString().isEmpty());
}

TEST_F(DevServerTest, ResetByCodeReplacesThePasswordAndEndsOldSessions) {
  server().addUser("13900139000", "oldpass1");
  const QString oldSession = call("/app/user/login", {{"mobile", "13900139000"}, {"password", "oldpass1"}}).value("session").toString();
  ASSERT_FALSE(oldSession.isEmpty());
  EXPECT_EQ(code(call("/app/user/mobile", {{"mobile", "13700137000"}, {"is_find", 1}})), 0);  // unknown number
  ASSERT_EQ(code(call("/app/user/mobile", {{"mobile", "13900139000"}, {"is_find", 1}})), 1);
  const QVariantMap r = call("/app/user/forget", {{"mobile", "13900139000"},
                                                  {"password", "newpass2"},
                                                  {"code", server().lastSmsCode("13900139000")}});
  ASSERT_EQ(code(r), 1);
  EXPECT_EQ(code(call("/app/user/login", {{"mobile", "13900139000"}, {"password", "oldpass1"}})), 0);
  EXPECT_EQ(code(call("/app/user/login", {{"mobile", "13900139000"}, {"password", "newpass2"}})), 1);
  EXPECT_EQ(call("/app/mirror/ios_light", {{"session_id", oldSession}, {"device_type", "C"}, {"device_version", "05"}})
                .value("login_state")
                .toInt(),
            4);
}

TEST_F(DevServerTest, SmsCodeAllowsOnlyAFewWrongTries) {
  ASSERT_EQ(code(call("/app/user/mobile", {{"mobile", "13500135000"}})), 1);
  const QString sms = server().lastSmsCode("13500135000");
  for (int i = 0; i < options.smsMaxAttempts; ++i)
    EXPECT_EQ(code(call("/app/user/regist", {{"mobile", "13500135000"}, {"password", "abc123"}, {"code", "1"}})), 0);
  EXPECT_EQ(code(call("/app/user/regist", {{"mobile", "13500135000"}, {"password", "abc123"}, {"code", sms}})), 0);
}

TEST_F(DevServerTest, PasswordsAreStoredOnlyAsSaltedHashes) {
  const QString password = "Secret42x";
  const qint64 a = server().addUser("13800000001", password);
  const qint64 b = server().addUser("13800000002", password);
  ASSERT_GT(a, 0);
  ASSERT_GT(b, 0);
  EXPECT_EQ(server().addUser("13800000001", "other1"), 0);  // number taken
  ASSERT_EQ(code(registerByCode("13800000003", password)), 1);
  server().stop();

  // Look at every value of every table, texts and blobs alike.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2(server().databasePath().toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  QStringList tables;
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type = 'table'", -1, &st, nullptr);
  while (sqlite3_step(st) == SQLITE_ROW) tables << reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
  sqlite3_finalize(st);
  int values = 0;
  QList<QByteArray> keys;
  for (const QString& t : tables) {
    sqlite3_prepare_v2(db, ("SELECT * FROM \"" + t + "\"").toUtf8().constData(), -1, &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW) {
      for (int c = 0; c < sqlite3_column_count(st); ++c) {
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
  ASSERT_EQ(keys.size(), 3);
  EXPECT_NE(keys[0], keys[1]);  // same password, different salt
  EXPECT_EQ(keys[0].size(), 32);
}

TEST_F(DevServerTest, SessionsExpireAndPhoneCredentialsRenewThem) {
  const qint64 wx = server().addSocialUser("wx", "wx-openid-1", "Nick");
  const QString wxSession = server().createSession(wx);
  server().addUser("13600136000", "abc123");
  const QString phoneSession =
      call("/app/user/login", {{"mobile", "13600136000"}, {"password", "abc123"}}).value("session").toString();
  const QVariantMap scene{{"device_type", "C"}, {"device_version", "05"}};

  QVariantMap r = call("/app/mirror/ios_light", with(scene, {{"session_id", wxSession}}));
  EXPECT_EQ(r.value("login_state").toInt(), 1);
  EXPECT_EQ(r.value("session_id").toString(), wxSession);
  EXPECT_EQ(code(r), 1);

  server().expireSessions();
  r = call("/app/mirror/ios_light", with(scene, {{"session_id", wxSession}, {"wx_openid", "wx-openid-1"}}));
  EXPECT_EQ(r.value("login_state").toInt(), 3);  // an open id alone does not sign anyone in again
  EXPECT_FALSE(r.value("login_msg").toString().isEmpty());
  EXPECT_FALSE(r.contains("data"));

  r = call("/app/mirror/ios_light",
           with(scene, {{"session_id", phoneSession}, {"mobile", "13600136000"}, {"password", "abc123"}}));
  EXPECT_EQ(r.value("login_state").toInt(), 2);
  const QString renewed = r.value("session_id").toString();
  EXPECT_FALSE(renewed.isEmpty());
  EXPECT_NE(renewed, phoneSession);
  EXPECT_EQ(call("/app/mirror/ios_light", with(scene, {{"session_id", renewed}})).value("login_state").toInt(), 1);
  r = call("/app/mirror/ios_light",
           with(scene, {{"session_id", phoneSession}, {"mobile", "13600136000"}, {"password", "wrong1"}}));
  EXPECT_EQ(r.value("login_state").toInt(), 3);

  // Signed out → 4; an account that no longer exists → 5.
  EXPECT_EQ(code(call("/app/user/logout", {{"session_id", renewed}})), 1);
  EXPECT_EQ(code(call("/app/user/logout", {{"session_id", renewed}})), 0);
  EXPECT_EQ(call("/app/mirror/ios_light", with(scene, {{"session_id", renewed}})).value("login_state").toInt(), 4);
  const QString doomed = server().createSession(wx);
  ASSERT_TRUE(server().deleteUser(wx));
  EXPECT_EQ(call("/app/mirror/ios_light", with(scene, {{"session_id", doomed}})).value("login_state").toInt(), 5);
}

TEST_F(DevServerTest, PasswordChangeChecksTheOldPasswordAndHandsBackANewSession) {
  const qint64 id = server().addUser("13300133000", "abc123");
  const QString session = server().createSession(id);
  QVariantMap r = call("/app/user/setPwd", {{"session_id", session}, {"old_password", "nope12"}, {"new_password", "xyz789"}});
  EXPECT_EQ(r.value("login_state").toInt(), 1);
  EXPECT_EQ(code(r), 0);
  r = call("/app/user/setPwd", {{"session_id", session}, {"old_password", "abc123"}, {"new_password", "x!"}});
  EXPECT_EQ(code(r), 0);
  r = call("/app/user/setPwd", {{"session_id", session}, {"old_password", "abc123"}, {"new_password", "xyz789"}});
  ASSERT_EQ(code(r), 1);
  EXPECT_EQ(r.value("data").toMap().value("password").toString(), "xyz789");
  EXPECT_EQ(r.value("session").toString(), r.value("session_id").toString());
  EXPECT_EQ(code(call("/app/user/login", {{"mobile", "13300133000"}, {"password", "xyz789"}})), 1);
}

TEST_F(DevServerTest, MalformedRequestsAreRefusedWithAReason) {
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
      {"unknown endpoint", "POST", "/app/user/nothing", "application/x-www-form-urlencoded", "a=1", 404},
      {"picture path escaping its folder", "GET", "/upload/..%2fdevserver.db", "", "", 404},
  };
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
  int replies = 0;
  for (int i = 0; i < 8; ++i) {
    const QString mobile = QString("1880000000%1").arg(i);
    ASSERT_EQ(code(call("/app/user/mobile", {{"mobile", mobile}})), 1);
  }
  for (int i = 0; i < 8; ++i) {
    const QString mobile = QString("1880000000%1").arg(i);
    client.post(QUrl(server().url() + "/app/user/regist"),
                {{"mobile", mobile}, {"password", "abc123"}, {"code", server().lastSmsCode(mobile)}},
                [&](const QVariant& v) { replies += JsonReply::numberEquals(v.toMap().value("code"), 1); },
                [&](const HttpError&) { replies += 100; });
  }
  ASSERT_TRUE(waitFor([&] { return replies >= 8; }, 20000));
  EXPECT_EQ(replies, 8);
  restartServer();
  EXPECT_EQ(server().userCount(), 8);
  for (int i = 0; i < 8; ++i)
    EXPECT_EQ(code(call("/app/user/login", {{"mobile", QString("1880000000%1").arg(i)}, {"password", "abc123"}})), 1);
}

TEST_F(DevServerTest, SceneCatalogueListsScenesWhosePicturesItServes) {
  const QString session = server().createSession(server().addSocialUser("sina", "s-1", "Weibo"));
  QVariantMap r = call("/app/mirror/ios_light", {{"session_id", session}, {"device_type", "C"}, {"device_version", "05"}});
  ASSERT_EQ(code(r), 1);
  const QVariantList scenes = r.value("data").toList();
  ASSERT_EQ(scenes.size(), 2);
  const QStringList pictureKeys{"summary_img_path", "nav_img_path", "bottom_img_path", "middle_img", "background_img",
                                "left_img1",        "left_img5",    "right_img1",      "right_img5"};
  for (const QVariant& s : scenes) {
    const QVariantMap scene = s.toMap();
    for (const char* k : {"light_name", "light_source", "source_color", "index_color", "light_summary", "summary_color",
                          "light_code"})
      EXPECT_FALSE(scene.value(k).toString().isEmpty()) << k;
    EXPECT_TRUE(QRegularExpression("^\\d{1,3}-\\d{1,3}-\\d{1,3}$").match(scene.value("index_color").toString()).hasMatch());
    for (const QString& k : pictureKeys) {
      HttpClient client;
      QByteArray bytes;
      bool done = false;
      client.get(QUrl(server().url() + scene.value(k).toString()), {}, [&](const QByteArray& b) { bytes = b, done = true; },
                 [&](const HttpError&) { done = true; });
      ASSERT_TRUE(waitFor([&] { return done; }));
      EXPECT_FALSE(QImage::fromData(bytes).isNull()) << k.toStdString();
    }
  }
  // Another device type gets none of them.
  r = call("/app/mirror/ios_light", {{"session_id", session}, {"device_type", "A"}, {"device_version", "01"}});
  EXPECT_TRUE(r.value("data").toList().isEmpty());
}

TEST_F(DevServerTest, CatalogueFileReplacesTheDefaultsAndItsPicturesAreServed) {
  server().stop();
  QTemporaryDir shipped;
  options.catalogueDir = shipped.path();
  QDir().mkpath(shipped.filePath("upload/snow"));
  QImage pic(10, 20, QImage::Format_RGB32);
  pic.fill(Qt::white);
  ASSERT_TRUE(pic.save(shipped.filePath("upload/snow/nav.png")));
  QFile f(shipped.filePath("catalogue.json"));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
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
  const RawReply picture = raw("GET", "/upload/snow/nav.png", "", "");
  EXPECT_EQ(picture.status, 200);
  EXPECT_EQ(picture.contentType, "image/png");
}

TEST_F(DevServerTest, UploadReportsFeedTheMediaListsOfTheirOwnUser) {
  const QString alice = server().createSession(server().addUser("13100131000", "abc123"));
  const QString bob = server().createSession(server().addUser("13100131001", "abc123"));
  const QVariantMap tokens = call("/uptoken.php", {});
  EXPECT_FALSE(tokens.value("img_token").toString().isEmpty());
  EXPECT_NE(tokens.value("img_token"), tokens.value("video_token"));

  EXPECT_EQ(code(call("/app/mirror/upload_mirror_img", {{"session_id", alice}, {"img", "abc.jpg"}})), 1);
  EXPECT_EQ(code(call("/app/mirror/upload_mirror_video", {{"session_id", alice}, {"video", "abc.mov"}})), 1);
  EXPECT_EQ(code(call("/app/mirror/upload_mirror_img", {{"session_id", alice}, {"img", ""}})), 0);

  QVariantList items = call("/app/mirror/mirror_img", {{"session_id", alice}, {"update_time", 0}}).value("data").toList();
  ASSERT_EQ(items.size(), 1);
  EXPECT_EQ(items[0].toMap().value("img_path").toString(), "abc.jpg");
  items = call("/app/mirror/mirror_video", {{"session_id", alice}, {"update_time", 0}}).value("data").toList();
  ASSERT_EQ(items.size(), 1);
  EXPECT_EQ(items[0].toMap().value("video_path").toString(), "abc.mov");
  EXPECT_TRUE(call("/app/mirror/mirror_img", {{"session_id", alice}, {"update_time", 4102444800LL}}).value("data").toList().isEmpty());
  EXPECT_TRUE(call("/app/mirror/mirror_img", {{"session_id", bob}, {"update_time", 0}}).value("data").toList().isEmpty());
  EXPECT_EQ(code(call("/app/mirror/mirror_img", {{"session_id", bob}, {"update_time", "soon"}})), 0);
}
