/*
 * Tests the single-instance channel: the first copy listens on a local socket, and later starts
 * use sendToRunning to hand it a URL or a bare request to show itself. Further cases cover a stale
 * socket left by a dead copy, a socket held by another user (root only, via a forked
 * ForeignListener), the mode and owner of the socket's folder, bad messages, and how command-line
 * arguments become kelvor URLs.
 */
#include "platform/foundation/InstanceChannel.h"

#include "support/AppTestFixture.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QTemporaryDir>

#include <optional>

#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using platform::InstanceChannel;

namespace {

// Where a local socket of that name lies: the name itself when it is a path, else in the
// temporary folder.
QString socketPath(const QString& name) {
  // An absolute name is kept as given; a relative one is joined to QDir::tempPath(), so tests can
  // bind or stat the same file the channel uses.
  return QDir::isAbsolutePath(name) ? name : QDir(QDir::tempPath()).filePath(name);
}

constexpr uid_t kOtherUser = 65534;  // "nobody"

// A process of another user listening on a socket path, telling what each peer sent before it
// hung up. Needs root, to become the other user.
class ForeignListener {
public:
  // `makesTheName`: the other user binds the path itself; otherwise root binds it and the other
  // user listens on it, as if the name had been handed over.
  ForeignListener(const QString& path, bool makesTheName) {
    // Converted before fork so the child only reads an existing buffer and makes no Qt calls.
    const QByteArray target = path.toUtf8();
    // ready carries one byte from child to parent telling whether bind worked; m_heard carries,
    // per peer, an int byte count followed by that many bytes. If a pipe fails, m_pid stays -1 and
    // bound() stays false.
    int ready[2];
    if (::pipe(ready) != 0 || ::pipe(m_heard) != 0) return;
    m_pid = ::fork();
    // listenAs never returns, so only the parent reaches the code below.
    if (m_pid == 0) {
      ::close(ready[0]);
      ::close(m_heard[0]);
      listenAs(target.constData(), makesTheName, ready[1], m_heard[1]);
    }
    ::close(ready[1]);
    ::close(m_heard[1]);
    char answer = 0;
    pollfd p{ready[0], POLLIN, 0};
    // Waits up to 5000 ms; a child that exits before answering closes its end, so read returns 0
    // and m_bound stays false instead of blocking.
    if (::poll(&p, 1, 5000) == 1 && ::read(ready[0], &answer, 1) == 1) m_bound = answer == 'y';
    ::close(ready[0]);
  }
  ~ForeignListener() {
    // SIGKILL because the child loops on accept forever; waitpid reaps it before the test moves
    // on.
    if (m_pid > 0) {
      ::kill(m_pid, SIGKILL);
      ::waitpid(m_pid, nullptr, 0);
    }
    ::close(m_heard[0]);
  }
  ForeignListener(const ForeignListener&) = delete;
  ForeignListener& operator=(const ForeignListener&) = delete;

  bool bound() const { return m_bound; }
  // What the next peer sent before it hung up; nothing when no peer came in time.
  std::optional<QByteArray> nextHeard(int timeoutMs = 5000) {
    pollfd p{m_heard[0], POLLIN, 0};
    int size = 0;
    // A peer that sent nothing yields a count of 0 and an empty array, which differs from nullopt,
    // meaning no peer within timeoutMs.
    if (::poll(&p, 1, timeoutMs) != 1 || ::read(m_heard[0], &size, sizeof size) != sizeof size) return std::nullopt;
    QByteArray bytes(size, 0);
    if (size > 0 && ::read(m_heard[0], bytes.data(), size) != size) return std::nullopt;
    return bytes;
  }

private:
  // The child's side: only plain system calls after fork().
  [[noreturn]] static void listenAs(const char* path, bool makesTheName, int ready, int heard) {
    const auto becomeOther = [] {
      // setgroups and setgid must come before setuid: once the uid is dropped, the process may no
      // longer change its groups or gid.
      return ::setgroups(0, nullptr) == 0 && ::setgid(kOtherUser) == 0 && ::setuid(kOtherUser) == 0;
    };
    // When the other user makes the name, root is dropped before bind, so the bind runs with that
    // user's rights in the socket folder.
    if (makesTheName && !becomeOther()) ::_exit(1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path, sizeof(addr.sun_path) - 1);
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0;
    if (bound) {
      ::chmod(path, 0777);
      // In the handed-over row root binds and opens the file to all, then drops to the other user
      // before listening, so connections reach that user's process.
      if (!makesTheName && !becomeOther()) ::_exit(1);
      ::listen(fd, 8);
    }
    const char answer = bound ? 'y' : 'n';
    // On a failed bind the parent reads 'n' and the child exits, so bound() false means nothing
    // listens at that path.
    if (::write(ready, &answer, 1) != 1 || !bound) ::_exit(0);
    for (;;) {
      const int peer = ::accept(fd, nullptr, nullptr);
      if (peer < 0) ::_exit(0);
      // Static so the 16384-byte buffer isn't on the stack; bytes beyond it are left unread when
      // the peer is closed.
      static char buffer[16384];
      int size = 0;
      ssize_t n = 0;
      while (size < int(sizeof buffer) && (n = ::read(peer, buffer + size, sizeof buffer - size)) > 0) size += int(n);
      ::close(peer);
      if (::write(heard, &size, sizeof size) != sizeof size || ::write(heard, buffer, size) != size) ::_exit(1);
    }
  }

  pid_t m_pid = -1;
  int m_heard[2] = {-1, -1};
  bool m_bound = false;
};

}  // namespace

// Collects each urlReceived into urls and counts showRequested in shows, which the tests poll
// through waitFor.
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
  // first already holds the name, so second gets false and is used only to send.
  EXPECT_FALSE(second.listen());
  // The query holds an escaped '&' (%26), so the exact comparison below shows the URL arrives
  // equal to what was sent.
  const QUrl url("kelvor://wx8f3e2a1b6c0d4e97/oauth?code=0123&state=a%26b");
  ASSERT_TRUE(second.sendToRunning(url));
  ASSERT_TRUE(waitFor([this] { return !urls.isEmpty(); }));
  EXPECT_EQ(urls, QList<QUrl>({url}));
  EXPECT_EQ(shows, 0);

  // Without a URL the running copy is only asked to show itself.
  ASSERT_TRUE(InstanceChannel().sendToRunning(QUrl()));
  // An empty QUrl arrives as a show request: showRequested fires and urls gains nothing.
  ASSERT_TRUE(waitFor([this] { return shows == 1; }));
  EXPECT_EQ(urls.size(), 1);
}

TEST_F(InstanceChannelTest, NoRunningCopyMeansNothingIsSent) {
  // The second argument bounds how long sending may wait; nothing listens, so it must report
  // false.
  EXPECT_FALSE(InstanceChannel().sendToRunning(QUrl("kelvor://x/y"), 200));
}

TEST_F(InstanceChannelTest, TheSocketOfACopyThatDiedIsTakenOver) {
  // A socket file nobody listens on any more, as a crash leaves it.
  const QByteArray path = socketPath(InstanceChannel::defaultName()).toUtf8();
  // Binding and closing without listen leaves the socket file on disk with no listener; listen()
  // must still succeed on that name.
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

TEST_F(InstanceChannelTest, AnotherUsersListenerGetsNothingAndThisStartBecomesTheRunningCopy) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can run a listener as another user";
  struct Row {
    const char* what;
    bool otherMakesTheName;
  } rows[] = {
      {"the other user makes the name first", true},
      {"the other user listens on a name made for it", false},
  };
  const QUrl url("kelvor://wx8f3e2a1b6c0d4e97/oauth?code=0123&state=s");
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    // The foreign socket is made at the very path the channel would use, before any
    // InstanceChannel of this row exists.
    ForeignListener other(socketPath(InstanceChannel::defaultName()), r.otherMakesTheName);
    // The socket folder must refuse the other user, so that user's own bind is expected to fail.
    if (r.otherMakesTheName) EXPECT_FALSE(other.bound()) << "another user could make the socket's name";
    if (other.bound()) {
      // A start with a URL finds the other user's listener: it hands nothing over.
      EXPECT_FALSE(InstanceChannel().sendToRunning(url));
      const std::optional<QByteArray> heard = other.nextHeard();
      ASSERT_TRUE(heard);
      EXPECT_EQ(*heard, QByteArray());
    }
    // The start goes on as the running copy, and later starts reach it.
    InstanceChannel running;
    // Despite the foreign socket, listen() must succeed, and later senders must reach this copy.
    ASSERT_TRUE(running.listen());
    watch(running);
    ASSERT_TRUE(InstanceChannel().sendToRunning(url));
    ASSERT_TRUE(waitFor([this] { return urls.size() == 1; }));
    EXPECT_EQ(urls.first(), url);
    // Cleared so the next row's size check counts only its own URL.
    urls.clear();
  }
}

TEST_F(InstanceChannelTest, TheSocketLiesInAFolderOnlyThisUserMayWrite) {
  QTemporaryDir scratch;
  ASSERT_TRUE(scratch.isValid());
  const QString open = scratch.filePath("open");
  QDir().mkpath(open);
  ::chmod(open.toUtf8().constData(), 0777);
  const QString foreign = scratch.filePath("foreign");
  QDir().mkpath(foreign);
  ::chmod(foreign.toUtf8().constData(), 0700);
  // chown to another uid needs root; when it fails the foreign row is skipped in the loop.
  const bool canGiveAway = ::chown(foreign.toUtf8().constData(), kOtherUser, kOtherUser) == 0;
  // Kept so the session's value can be put back after the rows overwrite or unset it.
  const QByteArray given = qgetenv("XDG_RUNTIME_DIR");
  struct Row {
    const char* what;
    std::optional<QString> runtimeDir;  // nothing: not set
  } rows[] = {
      {"the session's runtime folder", QString::fromUtf8(given)},
      {"no runtime folder", std::nullopt},
      {"a runtime folder that is missing", scratch.filePath("missing")},
      {"a runtime folder others may write", open},
      {"a runtime folder of another user", foreign},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    if (r.runtimeDir == foreign && !canGiveAway) continue;
    if (r.runtimeDir) qputenv("XDG_RUNTIME_DIR", r.runtimeDir->toUtf8());
    else qunsetenv("XDG_RUNTIME_DIR");
    // Whatever XDG_RUNTIME_DIR holds, the socket's folder must exist as a real directory (lstat
    // does not follow links), be owned by this user and have mode exactly 0700.
    const QString folder = QFileInfo(socketPath(InstanceChannel::defaultName())).absolutePath();
    struct stat st{};
    ASSERT_EQ(::lstat(folder.toUtf8().constData(), &st), 0) << folder.toStdString();
    EXPECT_TRUE(S_ISDIR(st.st_mode)) << folder.toStdString();
    EXPECT_EQ(st.st_uid, ::geteuid()) << folder.toStdString();
    EXPECT_EQ(st.st_mode & 07777, 0700u) << folder.toStdString();

    InstanceChannel running;
    ASSERT_TRUE(running.listen());
    watch(running);
    ASSERT_TRUE(InstanceChannel().sendToRunning(QUrl("wb1://response")));
    ASSERT_TRUE(waitFor([this] { return urls.size() == 1; }));
    urls.clear();
  }
  qputenv("XDG_RUNTIME_DIR", given);
}

TEST_F(InstanceChannelTest, AnOversizedOrMalformedMessageIsDropped) {
  InstanceChannel running;
  ASSERT_TRUE(running.listen());
  watch(running);
  // An over-long message, text that isn't a URL and a relative path, each sent on its own
  // connection.
  for (const QByteArray& message : {QByteArray(InstanceChannel::kMaxMessageBytes + 10, 'a'), QByteArray("::not a url\n"),
                                    QByteArray("relative/path\n")}) {
    QLocalSocket peer;
    peer.connectToServer(running.name());
    ASSERT_TRUE(peer.waitForConnected(1000));
    peer.write(message);
    peer.flush();
    // The result is ignored: the checks that matter are that neither signal fired and that the
    // channel still works afterwards.
    waitFor([&] { return peer.state() == QLocalSocket::UnconnectedState; }, 1000);
  }
  // The channel still serves a well-formed one afterwards.
  ASSERT_TRUE(InstanceChannel().sendToRunning(QUrl("kelvor://wb1/response")));
  ASSERT_TRUE(waitFor([this] { return urls.size() == 1; }));
  // A dropped message must not turn into a show request.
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
    // By the rows: an option is passed over, a kelvor or wb URL is taken as given, and a plain
    // path or file URL yields an empty URL.
    const QUrl url = InstanceChannel::urlFromArguments(r.arguments);
    EXPECT_EQ(url.toString(), r.url);
    EXPECT_EQ(InstanceChannel::unwrap(url).toString(), r.unwrapped);
  }
}
