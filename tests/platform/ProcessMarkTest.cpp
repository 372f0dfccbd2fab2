#include "platform/foundation/ProcessMark.h"
#include "support/TestTime.h"

#include <QDir>
#include <QElapsedTimer>
#include <QSet>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <memory>
#include <sys/stat.h>
#include <unistd.h>

using platform::ProcessMark;

namespace {

QString marksFolder() { return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + "/running"; }

// A program holding its mark (tests/helpers/MarkHolder.cpp), talked to line by line.
class Holder {
public:
  explicit Holder(const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment()) {
    m_process.setProcessEnvironment(env);
    m_process.start(KELVOR_MARK_HOLDER, QStringList());
  }
  ~Holder() {
    if (m_process.state() != QProcess::NotRunning) {
      m_process.kill();
      m_process.waitForFinished();
    }
  }
  // The next line it writes on `channel`; empty when none came in time.
  QString line(QProcess::ProcessChannel channel = QProcess::StandardOutput) {
    m_process.setReadChannel(channel);
    QElapsedTimer t;
    t.start();
    while (!m_process.canReadLine()) {
      if (t.elapsed() > TestTime::limitMs(20000) || !m_process.waitForReadyRead(TestTime::limitMs(20000))) {
        if (!m_process.canReadLine()) return QString();
      }
    }
    return QString::fromUtf8(m_process.readLine()).trimmed();
  }
  // Its mark, once it has one ("error …" when it has none).
  QString mark() {
    if (m_mark.isEmpty()) m_mark = line();
    return m_mark.startsWith("mark ") ? m_mark.mid(5) : QString();
  }
  QString said() {
    mark();
    return m_mark;
  }
  void send(const QByteArray& text) {
    m_process.write(text + '\n');
    m_process.waitForBytesWritten();
  }
  bool quit() {
    send("quit");
    return m_process.waitForFinished(TestTime::limitMs(20000));
  }

private:
  QProcess m_process;
  QString m_mark;
};

}  // namespace

// A program starting while another sweeps the marks of ended programs is never swept itself:
// its mark is locked before anyone can see it.
TEST(ProcessMarkTest, AProgramStartingWhileAnotherSweepsIsNeverTakenForDead) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("KELVOR_TEST_HOLD_AT", "mark.made");
  Holder starting(env);
  ASSERT_EQ(starting.line(QProcess::StandardError), "held mark.made");

  Holder sweeping;  // sweeps the marks folder as it starts
  ASSERT_FALSE(sweeping.mark().isEmpty()) << sweeping.said().toStdString();
  starting.send("");  // goes on
  const QString mark = starting.mark();
  ASSERT_FALSE(mark.isEmpty()) << starting.said().toStdString();

  EXPECT_TRUE(ProcessMark::isAlive(mark));
  sweeping.send(("alive " + mark).toUtf8());
  EXPECT_EQ(sweeping.line(), "alive");
  EXPECT_TRUE(ProcessMark::isAlive(sweeping.mark()));

  ASSERT_TRUE(starting.quit());
  ASSERT_TRUE(sweeping.quit());
  EXPECT_FALSE(ProcessMark::isAlive(mark));
  EXPECT_FALSE(ProcessMark::isAlive(sweeping.mark()));
}

// A mark is locked before it has its name: a program looking at it the moment it is named finds
// it alive, and leaves it.
TEST(ProcessMarkTest, AMarkIsAliveTheMomentItHasItsName) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("KELVOR_TEST_HOLD_AT", "mark.named");
  Holder starting(env);
  ASSERT_EQ(starting.line(QProcess::StandardError), "held mark.named");
  const QStringList named = QDir(marksFolder()).entryList(QDir::Files);
  ASSERT_EQ(named.size(), 1) << named.join(", ").toStdString();

  Holder sweeping;  // sweeps the marks folder as it starts
  ASSERT_FALSE(sweeping.mark().isEmpty()) << sweeping.said().toStdString();
  sweeping.send(("alive " + named.first()).toUtf8());
  EXPECT_EQ(sweeping.line(), "alive");
  EXPECT_TRUE(ProcessMark::isAlive(named.first()));
  starting.send("");
  EXPECT_EQ(starting.mark(), named.first());
  ASSERT_TRUE(starting.quit());
  ASSERT_TRUE(sweeping.quit());
}

TEST(ProcessMarkTest, ManyProgramsStartedAtOnceAreAllAliveUntilTheyEnd) {
  constexpr int kPrograms = 24;
  std::vector<std::unique_ptr<Holder>> holders;
  for (int i = 0; i < kPrograms; ++i) holders.push_back(std::make_unique<Holder>());
  QStringList marks;
  for (auto& h : holders) {
    marks << h->mark();
    ASSERT_FALSE(marks.last().isEmpty()) << h->said().toStdString();
  }
  EXPECT_EQ(QSet<QString>(marks.begin(), marks.end()).size(), kPrograms);
  for (const QString& m : marks) EXPECT_TRUE(ProcessMark::isAlive(m)) << m.toStdString();
  // Each sees every other alive too.
  for (auto& h : holders) {
    for (const QString& m : marks) h->send(("alive " + m).toUtf8());
    for (const QString& m : marks) EXPECT_EQ(h->line(), "alive") << m.toStdString();
  }
  for (auto& h : holders) ASSERT_TRUE(h->quit());
  for (const QString& m : marks) EXPECT_FALSE(ProcessMark::isAlive(m)) << m.toStdString();
}

// Without a marks folder of its own a program has no mark, and says why; it never takes one
// in a folder another user could have prepared.
TEST(ProcessMarkTest, WithoutAPrivateMarksFolderThereIsNoMarkAndItSaysWhy) {
  const QString folder = marksFolder();
  const struct Case {
    const char* name;
    std::function<bool()> arrange;
    const char* says;
    bool needsRoot;
  } cases[] = {
      {"a file in its place", [&] {
         QFile f(folder);
         return f.open(QIODevice::WriteOnly);
       }, "is not a folder", false},
      {"a link in its place", [&] {
         const QString elsewhere = folder + "-elsewhere";
         return QDir().mkpath(elsewhere) && QFile::link(elsewhere, folder);
       }, "is a link", false},
      {"open to every user", [&] { return QDir().mkpath(folder) && ::chmod(QFile::encodeName(folder), 0777) == 0; },
       "can be written by other users", false},
      {"another user's", [&] { return QDir().mkpath(folder) && ::chown(QFile::encodeName(folder), 65534, 65534) == 0; },
       "belongs to another user", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.needsRoot && ::geteuid() != 0) {
      std::printf("skipped \"%s\": only the system's administrator can give a folder to another user here\n", c.name);
      continue;
    }
    QFile::remove(folder);
    QDir(folder).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(QFileInfo(folder).path()));
    ASSERT_TRUE(c.arrange());
    Holder h;
    EXPECT_TRUE(h.mark().isEmpty());
    EXPECT_TRUE(h.said().startsWith("error ") && h.said().contains(c.says)) << h.said().toStdString();
    ASSERT_TRUE(h.quit());
    QFile::remove(folder);
    QDir(folder).removeRecursively();
  }
}
