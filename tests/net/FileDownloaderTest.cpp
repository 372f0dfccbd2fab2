#include "platform/net/FileDownloader.h"
#include "support/AppTestFixture.h"
#include "support/RecordingHttpServer.h"
#include "support/ReplyFlood.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

using platform::FileDownloader;

namespace {

// A one-shot HTTP server on loopback: every connection gets the same canned answer, announced
// as `announced` bytes (the body's own size unless given) before the connection is closed.
class CannedHttp : public QObject {
public:
  CannedHttp(QByteArray head, QByteArray body, qint64 announced = -1)
      : m_head(std::move(head)), m_body(std::move(body)), m_announced(announced < 0 ? m_body.size() : announced) {
    m_server.listen(QHostAddress::LocalHost);
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket* s = m_server.nextPendingConnection()) {
        connect(s, &QTcpSocket::readyRead, s, [this, s] {
          if (!s->readAll().contains("\r\n\r\n")) return;
          s->write(m_head + "Content-Length: " + QByteArray::number(m_announced) + "\r\nConnection: close\r\n\r\n" + m_body);
          s->disconnectFromHost();
        });
      }
    });
  }
  QUrl url(const QString& path) const { return QUrl(QString("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path)); }

private:
  QTcpServer m_server;
  QByteArray m_head, m_body;
  qint64 m_announced;
};

}  // namespace

class FileDownloaderTest : public AppTestFixture {
protected:
  // Downloads `url` into the test's folder; the path (empty on failure) and the error.
  std::pair<QString, QString> fetch(const QUrl& url) {
    FileDownloader downloader;
    downloader.setDestinationDirectory(dir.path());
    std::optional<std::pair<QString, QString>> result;
    downloader.download(url, [&](const QString& path, const QString& error) { result = {path, error}; });
    EXPECT_TRUE(waitFor([&] { return result.has_value(); }));
    return result.value_or(std::pair<QString, QString>());
  }
  QStringList files() const { return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot); }
  // Starts a download from `server`, which has nothing to say yet; the server's end of it, once
  // the request is in (null when it never came).
  QTcpSocket* startAgainst(QTcpServer& server, FileDownloader& downloader, std::optional<QString>& error) {
    if (!server.listen(QHostAddress::LocalHost)) return nullptr;
    downloader.setDestinationDirectory(dir.path());
    downloader.download(QUrl(QString("http://127.0.0.1:%1/clip.mov").arg(server.serverPort())),
                        [&error](const QString&, const QString& e) { error = e; });
    if (!waitFor([&] { return server.hasPendingConnections(); })) return nullptr;
    QTcpSocket* peer = server.nextPendingConnection();
    if (!waitFor([&] { return peer->peek(4096).contains("\r\n\r\n"); })) return nullptr;
    peer->readAll();
    return peer;
  }
  // Waits until `downloader` has taken `sent` bytes of its download (or it ended), so the clock
  // moves on only after it saw them: a busy machine may leave its thread far behind the server.
  bool taken(const FileDownloader& downloader, qint64 sent, const std::optional<QString>& error) {
    return waitFor([&] { return error.has_value() || downloader.receivedBytes() >= sent; });
  }

  QTemporaryDir dir;
};

TEST_F(FileDownloaderTest, NamesFromTheServerAreReducedToAPlainName) {
  const QString longName = QString(300, 'a') + ".mov";
  const struct {
    QString suggested, expected;
  } cases[] = {
      {"clip.mov", "clip.mov"},
      {"../x", "x"},
      {"/etc/passwd", "passwd"},
      {"a/../../b", "b"},
      {"..\\..\\win.ini", "win.ini"},
      {"", ""},
      {"..", ""},
      {".hidden.mov", "hidden.mov"},
      {QString("a") + QChar(0) + "b.mov", "ab.mov"},
      {"we\"ird:na|me?.mov", "weirdname.mov"},
  };
  for (const auto& c : cases) EXPECT_EQ(FileDownloader::safeFileName(c.suggested), c.expected) << c.suggested.toStdString();
  const QString cut = FileDownloader::safeFileName(longName);
  EXPECT_EQ(cut.size(), 200);
  EXPECT_TRUE(cut.endsWith(".mov"));
}

TEST_F(FileDownloaderTest, AHostileSuggestedNameLandsInsideTheFolderAndNeverReplacesAFile) {
  const QByteArray body(300000, 'v');
  CannedHttp http("HTTP/1.1 200 OK\r\nContent-Disposition: attachment; filename=\"../../evil.mov\"\r\n", body);
  const auto first = fetch(http.url("/x"));
  const auto second = fetch(http.url("/x"));
  EXPECT_EQ(first.first, QDir(dir.path()).filePath("evil.mov"));
  EXPECT_EQ(second.first, QDir(dir.path()).filePath("evil-1.mov"));
  QFile f(second.first);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), body);
  EXPECT_EQ(files(), (QStringList{"evil-1.mov", "evil.mov"}));
}

TEST_F(FileDownloaderTest, AFailedDownloadLeavesNothingBehind) {
  CannedHttp http("HTTP/1.1 404 Not Found\r\n", "missing");
  const auto [path, error] = fetch(http.url("/clip.mov"));
  EXPECT_TRUE(path.isEmpty());
  EXPECT_EQ(error, "HTTP 404");
  EXPECT_TRUE(files().isEmpty());
}

TEST_F(FileDownloaderTest, ARedirectIsFollowedOnTheSameHostButNotToAnother) {
  RecordingHttpServer home;
  RecordingHttpServer otherHost(QHostAddress("127.0.0.2"));
  ASSERT_TRUE(home.isListening() && otherHost.isListening());
  home.answer("/clip.mov", 200, "", "frames");
  otherHost.answer("/clip.mov", 200, "", "frames");
  home.redirect("/here", 302, "/clip.mov");
  home.redirect("/away", 302, otherHost.url("/clip.mov").toEncoded());
  home.redirect("/loop", 302, "/loop");

  const auto [path, error] = fetch(home.url("/here?token=t0k"));
  ASSERT_TRUE(error.isEmpty()) << error.toStdString();
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), "frames");

  for (const char* start : {"/away?token=t0k", "/loop"}) {
    SCOPED_TRACE(start);
    const auto [none, refused] = fetch(home.url(start));
    EXPECT_TRUE(none.isEmpty());
    EXPECT_TRUE(refused.contains("redirect")) << refused.toStdString();
  }
  EXPECT_EQ(otherHost.connections(), 0);
  EXPECT_EQ(files(), QStringList{QFileInfo(path).fileName()});
}

// Videos are public media, and a video host may hand one on to another host: a download of a
// plain address follows it there (an address with a query keeps to its own host, above). A
// loop at an address with a user and password in it ends as a loop.
TEST_F(FileDownloaderTest, AVideoHandedOnToAnotherHostIsFetchedFromThere) {
  RecordingHttpServer home;
  RecordingHttpServer otherHost(QHostAddress("127.0.0.2"));
  ASSERT_TRUE(home.isListening() && otherHost.isListening());
  otherHost.answer("/clip.mov", 200, "", "frames");
  home.answer("/away", 302, "Location: " + otherHost.url("/clip.mov").toEncoded() + "\r\nSet-Cookie: sid=s3cret\r\n");
  home.redirect("/loop", 302, "/loop");

  const auto [path, error] = fetch(home.url("/away"));
  ASSERT_TRUE(error.isEmpty()) << error.toStdString();
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), "frames");
  ASSERT_EQ(otherHost.requests().size(), 1);
  EXPECT_FALSE(otherHost.requests()[0].head.toLower().contains("cookie"));

  QUrl loop = home.url("/loop");
  loop.setUserInfo("user:pw");
  const auto [none, looped] = fetch(loop);
  EXPECT_TRUE(none.isEmpty());
  EXPECT_EQ(looped, "too many redirects");
  EXPECT_EQ(files(), QStringList{QFileInfo(path).fileName()});
}

// Behind redirects, however many hops and hosts, a download holds no more of the network ahead
// of the file than without one, and ends at its size limit; a redirect's own page, larger than
// what it holds ahead or never ending, is never waited for.
TEST_F(FileDownloaderTest, ADownloadBehindRedirectsHoldsNoMoreAheadOfTheFileThanOneWithout) {
  const qint64 limit = 4 << 20;
  RecordingHttpServer otherHost(QHostAddress("127.0.0.2"));
  ASSERT_TRUE(otherHost.isListening());
  using Redirect = ReplyFlood::Redirect;
  struct Row {
    const char* what;
    QList<Redirect> redirects;
    bool throughOtherHost = false;  // the last redirect sends it to the other host, which sends it back
  } rows[] = {
      {"no redirect", {}},
      {"302", {{302, "/clip2.mov"}}},
      {"302 with a page larger than what is held ahead", {{302, "/clip2.mov", 3 << 20}}},
      {"302 with a page that never ends", {{302, "/clip2.mov", 3 << 20, true}}},
      {"302, 301 and 307 through another host", {{302, "/clip2.mov"}, {301, "/clip3.mov"}}, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    QList<Redirect> redirects = r.redirects;
    if (r.throughOtherHost) redirects.append({307, otherHost.url("/clip4.mov").toEncoded()});
    // Chunked, so only what arrives tells the size.
    ReplyFlood flood(qint64(512) << 20, false, redirects);
    if (r.throughOtherHost) otherHost.redirect("/clip4.mov", 301, flood.url("/clip5.mov").toEncoded());
    std::optional<QString> error;
    {
      FileDownloader downloader;
      downloader.setDestinationDirectory(dir.path());
      downloader.setMaxBytes(limit);
      downloader.download(flood.url("/clip.mov"), [&](const QString&, const QString& e) { error = e; });
      const bool ended = waitFor([&] { return error.has_value(); }, 60000);
      ASSERT_TRUE(ended) << "stuck after " << flood.requests() << " requests";
    }
    EXPECT_TRUE(error->contains("larger than allowed")) << error->toStdString();
    EXPECT_EQ(flood.requests(), r.redirects.size() + (r.throughOtherHost ? 2 : 1));
    ASSERT_TRUE(waitFor([&] { return flood.over(); }, 60000));
    // The limit, what the reply holds ahead, the sockets' buffers. Read ahead whole, the fault,
    // nearly all 512 MiB are sent.
    EXPECT_LT(flood.sent(), limit + (qint64(32) << 20)) << flood.sent() << " bytes sent";
    EXPECT_TRUE(files().isEmpty());
  }
}

TEST_F(FileDownloaderTest, ADownloadThatStopsMovingEndsAtTheIdleTimeOut) {
  QTcpServer silent;  // accepts and never answers
  ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
  FileDownloader downloader;
  downloader.setDestinationDirectory(dir.path());
  downloader.setIdleTimeoutMs(30000);
  std::optional<QString> error;
  downloader.download(QUrl(QString("http://127.0.0.1:%1/clip.mov").arg(silent.serverPort())),
                      [&](const QString&, const QString& e) { error = e; });
  ASSERT_TRUE(waitFor([&] { return silent.hasPendingConnections(); }));
  advance(29000);
  EXPECT_FALSE(error.has_value());
  advance(1000);
  ASSERT_TRUE(waitFor([&] { return error.has_value(); }));
  EXPECT_EQ(*error, "no progress within the time-out");
  EXPECT_TRUE(files().isEmpty());
}

TEST_F(FileDownloaderTest, ABodyCutShortSaysSoAndLeavesNothingBehind) {
  CannedHttp http("HTTP/1.1 200 OK\r\n", QByteArray(500, 'v'), 1000);
  const auto [path, error] = fetch(http.url("/clip.mov"));
  EXPECT_TRUE(path.isEmpty());
  EXPECT_TRUE(error.contains("cut short")) << error.toStdString();
  EXPECT_TRUE(error.contains("500 of 1000 bytes")) << error.toStdString();
  EXPECT_TRUE(files().isEmpty());
}

// Every chunk restarts the idle timer, so only a limit on the whole download ends a trickle.
TEST_F(FileDownloaderTest, ATricklingDownloadEndsWithAClearErrorInsteadOfRunningForEver) {
  QTcpServer trickle;
  FileDownloader downloader;
  std::optional<QString> error;
  QTcpSocket* peer = startAgainst(trickle, downloader, error);
  ASSERT_TRUE(peer);
  peer->write("HTTP/1.1 200 OK\r\nContent-Length: 50000000\r\n\r\n");
  // 100 bytes every half second, for up to ten minutes of the virtual clock.
  qint64 sent = 0;
  for (int step = 0; step < 1200 && !error; ++step) {
    peer->write(QByteArray(100, 'x'));
    sent += 100;
    ASSERT_TRUE(taken(downloader, sent, error)) << sent << " bytes sent, " << downloader.receivedBytes() << " taken";
    advance(500);
  }
  ASSERT_TRUE(error.has_value());
  EXPECT_TRUE(error->contains("too slow")) << error->toStdString();
  EXPECT_TRUE(files().isEmpty());
}

// A server keeping just above the minimum rate, with a large size announced, must not hold a
// download for as long as that size takes at that rate: the download's time is bounded by its
// announced size at a sane rate.
TEST_F(FileDownloaderTest, ATrickleJustAboveTheMinimumRateEndsByTheTimeItsAnnouncedSizeAllows) {
  QTcpServer trickle;
  FileDownloader downloader;
  std::optional<QString> error;
  QTcpSocket* peer = startAgainst(trickle, downloader, error);
  ASSERT_TRUE(peer);
  constexpr qint64 kAnnounced = 20'000'000;
  constexpr qint64 kPerSecond = FileDownloader::kDefaultMinBytesPerSecond * 5 / 4;  // 25 % above the minimum
  peer->write("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(kAnnounced) + "\r\n\r\n");
  // At this pace the whole body would take 977 s of the virtual clock; the bound is the grace
  // time plus the announced size at the deadline rate.
  const qint64 boundMs = FileDownloader::kDefaultRateGraceMs + kAnnounced * 1000 / FileDownloader::kDefaultDeadlineBytesPerSecond;
  const qint64 startMs = platform::Scheduler::instance().nowMs();
  qint64 sent = 0;
  for (int second = 0; second < 600 && !error; ++second) {
    peer->write(QByteArray(kPerSecond, 'x'));
    sent += kPerSecond;
    ASSERT_TRUE(taken(downloader, sent, error)) << sent << " bytes sent, " << downloader.receivedBytes() << " taken";
    advance(1000);
  }
  ASSERT_TRUE(error.has_value()) << sent << " of " << kAnnounced << " bytes sent in 600 s";
  EXPECT_TRUE(error->contains("too long")) << error->toStdString();
  EXPECT_LE(platform::Scheduler::instance().nowMs() - startMs, boundMs + 2000);
  ASSERT_TRUE(waitFor([&] { return files().isEmpty(); }));
}

// A size announced above the limit is not waited for.
TEST_F(FileDownloaderTest, ASizeAnnouncedAboveTheLimitEndsTheDownloadAtOnce) {
  CannedHttp http("HTTP/1.1 200 OK\r\n", QByteArray(1000, 'v'), 5'000'000'000);
  FileDownloader downloader;
  downloader.setDestinationDirectory(dir.path());
  std::optional<QString> error;
  downloader.download(http.url("/clip.mov"), [&](const QString&, const QString& e) { error = e; });
  ASSERT_TRUE(waitFor([&] { return error.has_value(); }));
  EXPECT_TRUE(error->contains("larger than allowed")) << error->toStdString();
  EXPECT_TRUE(files().isEmpty());
}

namespace {

// Adds the threads of this process whose name starts with one of `prefixes` to `seen`.
void noteThreads(const QList<QByteArray>& prefixes, QSet<QString>* seen) {
  for (const QString& task : QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    QFile comm("/proc/self/task/" + task + "/comm");
    if (!comm.open(QIODevice::ReadOnly)) continue;
    const QByteArray name = comm.readAll();
    for (const QByteArray& p : prefixes)
      if (name.startsWith(p)) seen->insert(task);
  }
}

}  // namespace

// Downloads share a few threads, however many there are, one after another or at once; each
// still gets its own whole file.
TEST_F(FileDownloaderTest, ManyDownloadsShareAFewThreadsAndEachGetsItsFile) {
  CannedHttp server("HTTP/1.1 200 OK\r\n", QByteArray(20000, 'v'));
  FileDownloader downloader;
  downloader.setDestinationDirectory(dir.path());
  int done = 0;
  QStringList errors;
  QSet<QString> threads;  // every thread a download ran on, or its network access did
  for (int wave = 0; wave < 3; ++wave) {
    for (int i = 0; i < 10; ++i)
      downloader.download(server.url(QString("/clip-%1-%2.mov").arg(wave).arg(i)), [&](const QString& path, const QString& e) {
        ++done;
        if (path.isEmpty()) errors << e;
      });
    ASSERT_TRUE(waitFor([&] {
      noteThreads({"FileDownloader", "QNetworkAccessM"}, &threads);
      return done == 10 * (wave + 1);
    }, 20000));
  }
  EXPECT_TRUE(errors.isEmpty()) << errors.join("; ").toStdString();
  EXPECT_LE(threads.size(), 2 * int(FileDownloader::kLanes));
  EXPECT_EQ(files().size(), 30);
  for (const QString& f : files()) EXPECT_EQ(QFileInfo(dir.filePath(f)).size(), 20000) << f.toStdString();
}
