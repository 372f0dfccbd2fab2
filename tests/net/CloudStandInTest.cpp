#include "devserver/CloudStandIn.h"
#include "support/DevServerFixture.h"

#include <QDir>
#include <QDirIterator>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <atomic>
#include <memory>

namespace {

// The fixtures' real-time wait, for the helpers both fixtures share.
struct RealTime : AppTestFixture {
  using AppTestFixture::waitFor;
};

// An HTTP answer as the helpers see it: status stays 0 when no HTTP status came back, and json
// stays empty when the body is not a JSON object, so stored() reads both as a refusal.
struct Answer {
  int status = 0;
  QVariantMap json;
  QByteArray body;
};

// A POST as it comes back, whatever its status.
Answer post(const QString& url, const QByteArray& contentType, const QByteArray& body) {
  // The manager is local to this call, so the reply has to finish before the function returns; the
  // wait below keeps that order.
  QNetworkAccessManager nam;
  QNetworkRequest req{QUrl(url)};
  req.setRawHeader("Content-Type", contentType);
  QNetworkReply* reply = nam.post(req, body);
  // EXPECT rather than ASSERT because a fatal gtest assertion cannot sit in a function that
  // returns a value; on a timeout the test goes on with a 0 status. The 20 s allows for the
  // multi-megabyte bodies of the half-way test.
  EXPECT_TRUE(RealTime::waitFor([reply] { return reply->isFinished(); }, 20000));
  Answer a;
  a.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  a.body = reply->readAll();
  // A body that is not JSON parses to a null document whose object() is empty, so every later
  // lookup on json yields an empty value.
  a.json = QJsonDocument::fromJson(a.body).object().toVariantMap();
  reply->deleteLater();
  return a;
}

// The served bytes, or an empty array on any network or HTTP error, so a 404 compares equal to an
// empty file.
QByteArray get(const QString& url) {
  QNetworkAccessManager nam;
  QNetworkReply* reply = nam.get(QNetworkRequest{QUrl(url)});
  EXPECT_TRUE(RealTime::waitFor([reply] { return reply->isFinished(); }));
  const QByteArray body = reply->error() == QNetworkReply::NoError ? reply->readAll() : QByteArray();
  reply->deleteLater();
  return body;
}

// Separates the parts of every upload body; the file bytes the tests send are repeated letters or
// short text and never contain it.
constexpr char kBoundary[] = "kelvor-test-boundary";

enum class Store { Image, Video };

// An upload's multipart body, laid out as the app's upload clients send it: the fields first,
// then the file.
QByteArray uploadBody(Store store, const QString& token, const QString& name, const QByteArray& bytes) {
  // The image store reads the token as "token" and the name as "key"; the video store reads it as
  // "sign", takes a fixed bucket and path, and gets the name only from the file part. The bucket
  // shows up again in servedPath and in the on-disk paths the tests expect.
  const QList<std::pair<QByteArray, QByteArray>> fields =
      store == Store::Image
          ? QList<std::pair<QByteArray, QByteArray>>{{"token", token.toUtf8()}, {"key", name.toUtf8()}}
          : QList<std::pair<QByteArray, QByteArray>>{{"sign", token.toUtf8()}, {"bucket", "tesma"}, {"path", "/"}};
  QByteArray body;
  // Each field is its own part: a boundary line, its Content-Disposition, a blank line, then the
  // value and CRLF.
  for (const auto& [field, value] : fields)
    body += QByteArray("--") + kBoundary + "\r\nContent-Disposition: form-data; name=\"" + field + "\"\r\n\r\n" +
            value + "\r\n";
  // The file part comes last, and the closing boundary ends with "--" as multipart/form-data
  // requires.
  body += QByteArray("--") + kBoundary + "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"" +
          name.toUtf8() + "\"\r\nContent-Type: application/octet-stream\r\n\r\n" + bytes + "\r\n--" + kBoundary +
          "--\r\n";
  return body;
}

QByteArray uploadType() { return QByteArray("multipart/form-data; boundary=") + kBoundary; }

QString uploadPath(Store store) { return store == Store::Image ? "/image/upload" : "/video/upload"; }

// Video files are served from under their bucket, matching where they land on disk, e.g.
// "cloud/video/tesma/A1B2.mov".
QString servedPath(Store store, const QString& name) {
  return store == Store::Image ? "/image/" + name : "/video/tesma/" + name;
}

// Whether the store says it kept the upload: each store answers in its own way.
bool stored(Store store, const Answer& a) {
  // A 200 alone is not enough: the image store must also hand back a non-empty hash, and the video
  // store a code of 0.
  return store == Store::Image ? a.status == 200 && !a.json.value("hash").toString().isEmpty()
                               : a.status == 200 && a.json.value("code").toInt() == 0;
}

// The store's refusal, whatever store: its reason.
QString reason(const Answer& a) {
  // Prefers "error" and falls back to "message"; empty when the body has neither, which the
  // half-way test counts as a failure.
  return a.json.contains("error") ? a.json.value("error").toString() : a.json.value("message").toString();
}

QByteArray bytesOf(int n, char fill) { return QByteArray(n, fill); }

}  // namespace

// The stand-in on its own, with tokens the test hands out, a small quota and a small file cap.
class CloudStandInTest : public AppTestFixture {
protected:
  void TearDown() override { m_cloud.reset(); }

  // May be called again within one test to restart on the same data directory; the old instance is
  // reset first, and the new one starts over the files it left.
  void start(qint64 quotaBytes, qint64 maxFileBytes) {
    ASSERT_TRUE(m_dir.isValid());
    m_cloud.reset();
    devserver::CloudStandIn::Options o;
    o.dataDir = m_dir.path();
    o.quotaBytes = quotaBytes;
    o.maxUploadBytes = maxFileBytes;
    // Only "first" and "second" pass and the second argument is ignored, so any other token, such
    // as "stranger", is refused by either store.
    o.tokenValid = [](const QString& token, const QString&) { return token == "first" || token == "second"; };
    m_cloud = std::make_unique<devserver::CloudStandIn>(o);
    QString error;
    ASSERT_TRUE(m_cloud->start(&error)) << error.toStdString();
  }

  Answer upload(Store store, const QString& token, const QString& name, const QByteArray& bytes) {
    return post(m_cloud->url() + uploadPath(store), uploadType(), uploadBody(store, token, name, bytes));
  }
  QByteArray served(Store store, const QString& name) { return get(m_cloud->url() + servedPath(store, name)); }

  // Every file in the store, hidden ones and those on their way in included.
  QStringList files() const {
    QStringList out;
    // Hidden files are listed too, so a dot-named file left by an upload would show. Paths are
    // relative to the temporary directory, e.g. "cloud/image/A1B2", and sorted so comparisons do
    // not depend on directory order.
    QDirIterator it(m_dir.filePath("cloud"), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) out << QDir(m_dir.path()).relativeFilePath(it.next());
    out.sort();
    return out;
  }

  // Files this process holds open in the store: an upload's file may have no name until it is
  // kept, so only its open descriptor shows it.
  int filesBeingWritten() const {
    // Canonical, so that it can match the targets under /proc, which are resolved paths.
    const QString store = QDir(m_dir.filePath("cloud")).canonicalPath() + "/";
    int n = 0;
    // Each entry of /proc/self/fd is a link to a file this process has open, and QDir::System is
    // needed to list such links. A file already removed still links under its old path, so it is
    // counted too.
    for (const QFileInfo& fd : QDir("/proc/self/fd").entryInfoList(QDir::Files | QDir::System))
      n += fd.symLinkTarget().startsWith(store);
    return n;
  }

  devserver::CloudStandIn& cloud() { return *m_cloud; }

private:
  QTemporaryDir m_dir;
  std::unique_ptr<devserver::CloudStandIn> m_cloud;
};

TEST_F(CloudStandInTest, AStoredFileIsNeverReplacedAndTheSameBytesAgainAreTakenAsStored) {
  // 1 MiB for both quota and cap, far above these few bytes, so only the rule against replacing is
  // tested.
  start(qint64(1) << 20, qint64(1) << 20);
  for (Store store : {Store::Image, Store::Video}) {
    SCOPED_TRACE(store == Store::Image ? "image" : "video");
    const QString name = store == Store::Image ? "A1B2" : "A1B2.mov";
    ASSERT_TRUE(stored(store, upload(store, "first", name, "the owner's bytes")));
    // Overwriting with other bytes, from either token, must be refused with 409; the same bytes
    // again count as a retry and are reported as stored without a second file.
    const struct {
      const char* what;
      const char* token;
      QByteArray bytes;
      bool taken;
    } rows[] = {
        {"another token, other bytes", "second", "REPLACED", false},
        {"the same token, other bytes", "first", "REPLACED", false},
        {"another token, the same bytes (an upload tried again)", "second", "the owner's bytes", true},
    };
    for (const auto& r : rows) {
      SCOPED_TRACE(r.what);
      const Answer a = upload(store, r.token, name, r.bytes);
      EXPECT_EQ(stored(store, a), r.taken) << a.body.toStdString();
      if (!r.taken) EXPECT_EQ(a.status, 409);
      // Checked after every row, so a refused upload that touched the kept file would show at
      // once.
      EXPECT_EQ(served(store, name), QByteArray("the owner's bytes"));
    }
  }
  // One file per store and nothing more: refused uploads left no temporary file behind.
  EXPECT_EQ(files(), QStringList({"cloud/image/A1B2", "cloud/video/tesma/A1B2.mov"}));
}

TEST_F(CloudStandInTest, UploadsPastTheQuotaAreRefusedAndLeaveNothingBehind) {
  // Trace with a 100000-byte quota shared by both stores and an 80000-byte cap. "one" takes 60000,
  // leaving 40000, so 60000 more is refused in either store. "three.mov" then takes 30000, leaving
  // 10000: 10001 is refused and 10000 fits exactly.
  start(100000, 80000);
  EXPECT_TRUE(stored(Store::Image, upload(Store::Image, "first", "one", bytesOf(60000, 'a'))));
  const struct {
    const char* what;
    Store store;
    QString name;
    int bytes;
    bool taken;
  } rows[] = {
      {"an image past the quota", Store::Image, "two", 60000, false},
      {"a video past the quota", Store::Video, "two.mov", 60000, false},
      {"what still fits", Store::Video, "three.mov", 30000, true},
      {"one byte too many", Store::Image, "four", 10001, false},
      {"the last byte", Store::Image, "five", 10000, true},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    const Answer a = upload(r.store, "first", r.name, bytesOf(r.bytes, 'b'));
    EXPECT_EQ(stored(r.store, a), r.taken) << a.body.toStdString();
    if (!r.taken) {
      // 507 is the quota refusal; going over the per-file cap in the next test answers 413
      // instead.
      EXPECT_EQ(a.status, 507);
      EXPECT_TRUE(reason(a).contains("quota")) << reason(a).toStdString();
    }
  }
  EXPECT_EQ(files(), QStringList({"cloud/image/five", "cloud/image/one", "cloud/video/tesma/three.mov"}));
  // What the store holds counts after a restart too.
  start(100000, 80000);
  EXPECT_EQ(upload(Store::Image, "first", "six", "x").status, 507);
}

TEST_F(CloudStandInTest, AnUploadThatFailsHalfWayLeavesNothingBehind) {
  // Room for one file at the cap: any bytes an ended upload still held on to would keep the last
  // upload out. Bodies above a megabyte are read as they arrive, so the store sees their halves.
  const int room = 3 << 20;
  // 3 MiB (3145728 bytes) as both quota and cap: the last upload, of exactly that size, fits only
  // if every earlier upload released all it had taken.
  start(room, room);
  const QStringList before = files();
  const struct {
    const char* what;
    QString token;
    int bytes;
    // The stores answer an unknown token differently, 401 from the image store and 403 from the
    // video store; past the cap both answer 413.
    int imageStatus, videoStatus;
  } rows[] = {
      {"past the per-file cap", "first", room + 1, 413, 413},
      {"a token the store does not know", "stranger", 2 << 20, 401, 403},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    for (Store store : {Store::Image, Store::Video}) {
      // The same name in every row, so a half-kept file from one row would turn the next row into
      // a replacement attempt.
      const Answer a = upload(store, r.token, store == Store::Image ? "half" : "half.mov", bytesOf(r.bytes, 'c'));
      EXPECT_EQ(a.status, store == Store::Image ? r.imageStatus : r.videoStatus) << a.body.toStdString();
      EXPECT_FALSE(reason(a).isEmpty());
      // Checked after each upload, not only at the end.
      EXPECT_EQ(files(), before);
    }
  }
  {
    SCOPED_TRACE("the client goes away half-way");
    // 2 MiB of body, of which only the first half is ever sent below.
    const QByteArray body = uploadBody(Store::Image, "first", "half", bytesOf(2 << 20, 'd'));
    QTcpSocket socket;
    socket.connectToHost("127.0.0.1", quint16(QUrl(cloud().url()).port()));
    ASSERT_TRUE(socket.waitForConnected(5000));
    // The head declares the whole body's length, so the store keeps waiting for more once the
    // first half is in.
    socket.write("POST /image/upload HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: " + uploadType() +
                 "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body.left(body.size() / 2));
    // The store is writing the first half before the client goes.
    ASSERT_TRUE(waitFor([&] {
      // No event loop runs here, so this call is what pushes the queued bytes out. The loop ends
      // once the store holds a file open under its directory.
      socket.waitForBytesWritten(10);
      return filesBeingWritten() > 0;
    }));
    // Drops the connection at once, without a clean close.
    socket.abort();
    // The store must close the file it was writing and remove it, leaving the listing as before.
    EXPECT_TRUE(waitFor([&] { return filesBeingWritten() == 0; }));
    EXPECT_EQ(files(), before);
  }
  // Room equals the quota, so this passes only if nothing above still counts against it.
  EXPECT_TRUE(stored(Store::Image, upload(Store::Image, "first", "whole", bytesOf(room, 'e'))));
}

// Upload tokens as the application server hands them out, on a clock the test moves.
class CloudTokenTest : public DevServerFixture {
protected:
  // The options must be set before the base SetUp, which starts the server with them; a low
  // key-derivation cost keeps the tests quick.
  void SetUp() override {
    options.kdfIterations = 2000;
    // The server reads the test's clock; it is atomic since the server may read it on its own
    // threads while the test moves it.
    options.clock = [this] { return m_now.load(); };
    DevServerFixture::SetUp();
  }
  void advanceSec(qint64 s) { m_now += s; }

  // Posts an empty form and keeps only the JSON object, so a refused or failed request reads as
  // code 0.
  QVariantMap tokens() { return post(server().url() + "/uptoken.php", "application/x-www-form-urlencoded", "").json; }

  Answer upload(Store store, const QString& token, const QString& name, const QByteArray& bytes) {
    return post(server().cloudUrl() + uploadPath(store), uploadType(), uploadBody(store, token, name, bytes));
  }

  // The upload tokens the server's database holds, expired ones included.
  int tokenRows() {
    // Counts rows straight from the database file, read-only, while the server runs; stays -1 if
    // no count could be read.
    sqlite3* db = nullptr;
    int rows = -1;
    if (sqlite3_open_v2(server().databasePath().toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) ==
        SQLITE_OK) {
      sqlite3_stmt* st = nullptr;
      sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM upload_tokens", -1, &st, nullptr);
      if (sqlite3_step(st) == SQLITE_ROW) rows = sqlite3_column_int(st, 0);
      sqlite3_finalize(st);
    }
    // Runs even when opening failed, since SQLite may hand back a handle then, and closing a null
    // handle does nothing.
    sqlite3_close(db);
    return rows;
  }

private:
  // A fixed start time in seconds, so expiry and rate windows are crossed by advanceSec alone.
  std::atomic<qint64> m_now{1'800'000'000};
};

TEST_F(CloudTokenTest, UploadTokensExpireAfterAnHourAndAreThenForgotten) {
  const QVariantMap issued = tokens();
  // Code 1 means the pair of tokens was handed out.
  ASSERT_EQ(issued.value("code").toInt(), 1);
  // Trace: +0 gives 0 s and is taken; +3598 gives 3598 s and is taken; +2 gives 3600 s and is
  // refused. The names p1 to p3 and v1.mov to v3.mov differ, so the no-replacement rule never
  // comes into play.
  const struct {
    const char* what;
    qint64 advance;
    bool taken;
  } rows[] = {
      {"just handed out", 0, true},
      {"a second before the hour is over", 3598, true},
      {"the hour over", 2, false},
  };
  int n = 0;
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    advanceSec(r.advance);
    ++n;
    EXPECT_EQ(
        stored(Store::Image, upload(Store::Image, issued.value("img_token").toString(), QString("p%1").arg(n), "x")),
        r.taken);
    EXPECT_EQ(stored(Store::Video,
                     upload(Store::Video, issued.value("video_token").toString(), QString("v%1.mov").arg(n), "x")),
              r.taken);
  }
  // Handing out new tokens forgets the expired ones.
  ASSERT_EQ(tokens().value("code").toInt(), 1);
  // Only the pair just handed out is left: handing it out deleted the expired pair.
  EXPECT_EQ(tokenRows(), 2);
}

TEST_F(CloudTokenTest, UploadTokensAreHandedOutAtALimitedRate) {
  // The app asks once per upload run; sixty a minute is far more than it ever needs.
  for (int i = 0; i < 60; ++i) ASSERT_EQ(tokens().value("code").toInt(), 1) << i;
  // Sixty are handed out at one instant. The 61st, asked at 0 s and again at 30 s, is refused. At
  // 60 s, a full minute after the first sixty, tokens come again.
  const struct {
    const char* what;
    qint64 advance;
    bool handedOut;
  } rows[] = {
      {"the sixty-first within the minute", 0, false},
      {"half a minute on", 30, false},
      {"the minute over", 30, true},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    advanceSec(r.advance);
    const QVariantMap reply = tokens();
    EXPECT_EQ(reply.value("code").toInt() == 1, r.handedOut);
    EXPECT_EQ(reply.contains("img_token"), r.handedOut);
    // A refusal carries the server's rate-limit wording and no tokens.
    if (!r.handedOut)
      EXPECT_TRUE(reply.value("msg").toString().contains("频繁")) << reply.value("msg").toString().toStdString();
  }
}
