#include "platform/foundation/InstanceChannel.h"

#include "support/AppTestFixture.h"

#include <QDir>
#include <QLocalSocket>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using platform::InstanceChannel;

class InstanceChannelTest : public AppTestFixture {
protected:
  // Counts what the running copy heard.
  void watch(InstanceChannel& running) {
    QObject::connect(&running, &InstanceChannel::urlReceived, [this](const QUrl& u) { urls << u; });
    QObject::connect(&running, &InstanceChannel::showRequested, [this] { ++shows; });
  }
  QList<QUrl> urls;
  int shows = 0;
};

TEST_F(InstanceChannelTest, ASecondStartHandsItsUrlToTheRunningCopy) {
  InstanceChannel first;
  ASSERT_TRUE(first.listen());
  watch(first);
  InstanceChannel second;
  EXPECT_FALSE(second.listen());
  const QUrl url("kelvor://wx8f3e2a1b6c0d4e97/oauth?code=0123&state=a%26b");
  ASSERT_TRUE(second.sendToRunning(url));
  ASSERT_TRUE(waitFor([this] { return !urls.isEmpty(); }));
  EXPECT_EQ(urls, QList<QUrl>({url}));
  EXPECT_EQ(shows, 0);

  // Without a URL the running copy is only asked to show itself.
  ASSERT_TRUE(InstanceChannel().sendToRunning(QUrl()));
  ASSERT_TRUE(waitFor([this] { return shows == 1; }));
  EXPECT_EQ(urls.size(), 1);
}

TEST_F(InstanceChannelTest, NoRunningCopyMeansNothingIsSent) {
  EXPECT_FALSE(InstanceChannel().sendToRunning(QUrl("kelvor://x/y"), 200));
}

TEST_F(InstanceChannelTest, TheSocketOfACopyThatDiedIsTakenOver) {
  const QString name = InstanceChannel::defaultName();
  // A socket file nobody listens on any more, as a crash leaves it.
  const QByteArray path = QDir(QDir::tempPath()).filePath(name).toUtf8();
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, path.constData(), sizeof(addr.sun_path) - 1);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
  ::close(fd);

  InstanceChannel running;
  ASSERT_TRUE(running.listen());
  watch(running);
  ASSERT_TRUE(InstanceChannel().sendToRunning(QUrl("wb1://response")));
  ASSERT_TRUE(waitFor([this] { return urls.size() == 1; }));
}

TEST_F(InstanceChannelTest, AnOversizedOrMalformedMessageIsDropped) {
  InstanceChannel running;
  ASSERT_TRUE(running.listen());
  watch(running);
  for (const QByteArray& message : {QByteArray(InstanceChannel::kMaxMessageBytes + 10, 'a'), QByteArray("::not a url\n"),
                                    QByteArray("relative/path\n")}) {
    QLocalSocket peer;
    peer.connectToServer(running.name());
    ASSERT_TRUE(peer.waitForConnected(1000));
    peer.write(message);
    peer.flush();
    waitFor([&] { return peer.state() == QLocalSocket::UnconnectedState; }, 1000);
  }
  // The channel still serves a well-formed one afterwards.
  ASSERT_TRUE(InstanceChannel().sendToRunning(QUrl("kelvor://wb1/response")));
  ASSERT_TRUE(waitFor([this] { return urls.size() == 1; }));
  EXPECT_EQ(shows, 0);
}

TEST_F(InstanceChannelTest, ArgumentsAndKelvorUrls) {
  struct Row {
    QStringList arguments;
    QString url;      // what the program takes as opened
    QString unwrapped;
  } rows[] = {
      {{"kelvor://wx8f3e2a1b6c0d4e97/oauth?code=1&state=s"}, "kelvor://wx8f3e2a1b6c0d4e97/oauth?code=1&state=s",
       "wx8f3e2a1b6c0d4e97://oauth?code=1&state=s"},
      {{"--verbose", "wb3521408876://response?a=1"}, "wb3521408876://response?a=1", "wb3521408876://response?a=1"},
      {{"kelvor://wb1"}, "kelvor://wb1", "wb1:"},
      {{"kelvor:plain"}, "kelvor:plain", "kelvor:plain"},
      {{"/home/user/picture.png", "file:///tmp/x"}, "", ""},
      {{}, "", ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.arguments.join(' ').toStdString());
    const QUrl url = InstanceChannel::urlFromArguments(r.arguments);
    EXPECT_EQ(url.toString(), r.url);
    EXPECT_EQ(InstanceChannel::unwrap(url).toString(), r.unwrapped);
  }
}
