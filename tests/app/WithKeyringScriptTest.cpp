// scripts/with-keyring, as scripts/run starts the app with it, on a machine with no session bus
// and no system keyring: a probe in place of the app reports the bus it finds, the daemons on it
// and where the app would keep its secrets; once the script has ended, none of those daemons
// may still run.
#include "support/TestTime.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>

namespace {

const QString kScript = QStringLiteral(KELVOR_SOURCE_DIR "/scripts/with-keyring");

// What the probe saw.
struct Seen {
  int exitCode = -1;
  QString bus;     // the session bus address it was given
  QString store;   // KELVOR_SECURE_STORE
  qint64 busDaemon = 0;
  qint64 keyringDaemon = 0;  // 0: nobody owns the Secret Service name
  QString errors;
};

// A process that is gone, or left only as a zombie for its new parent to reap.
bool ended(qint64 pid) {
  if (::kill(pid_t(pid), 0) != 0) return true;
  QFile stat(QString("/proc/%1/stat").arg(pid));
  if (!stat.open(QIODevice::ReadOnly)) return true;
  const QByteArray line = stat.readAll();
  const int close = line.lastIndexOf(')');
  return close >= 0 && line.mid(close + 2, 1) == "Z";
}

bool endsSoon(qint64 pid) {
  const QDeadlineTimer deadline(TestTime::limitMs(5000));
  while (!ended(pid)) {
    if (deadline.hasExpired()) return false;
    QThread::msleep(20);
  }
  return true;
}

class WithKeyringScriptTest : public ::testing::Test {
protected:
  // Runs the script with `input` as its standard input (the keyring's password, or nothing).
  Seen run(const QByteArray& input) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DBUS_SESSION_BUS_ADDRESS", "DISPLAY", "WAYLAND_DISPLAY", "KELVOR_SECURE_STORE"})
      env.remove(name);
    env.insert("XDG_RUNTIME_DIR", home.filePath("runtime"));  // no session bus socket there
    env.insert("XDG_DATA_HOME", home.filePath("data"));
    const QString ask = "dbus-send --session --print-reply --dest=org.freedesktop.DBus / "
                        "org.freedesktop.DBus.GetConnectionUnixProcessID string:";
    const QString probe = "echo \"bus=$DBUS_SESSION_BUS_ADDRESS\"; echo \"store=$KELVOR_SECURE_STORE\"; " + ask +
                          "org.freedesktop.DBus | sed -n 's/.*uint32 /daemon=/p'; " + ask +
                          "org.freedesktop.secrets 2>/dev/null | sed -n 's/.*uint32 /keyring=/p'";
    QProcess script;
    script.setProcessEnvironment(env);
    script.start(kScript, {"sh", "-c", probe});
    script.write(input);
    script.closeWriteChannel();
    Seen seen;
    if (!script.waitForFinished(TestTime::limitMs(30000))) {
      script.kill();
      script.waitForFinished();
      seen.errors = "the script did not end";
      return seen;
    }
    seen.exitCode = script.exitCode();
    seen.errors = QString::fromUtf8(script.readAllStandardError());
    for (const QString& line : QString::fromUtf8(script.readAllStandardOutput()).split('\n')) {
      const QString key = line.section('=', 0, 0), value = line.section('=', 1);
      if (key == "bus") seen.bus = value;
      if (key == "store") seen.store = value;
      if (key == "daemon") seen.busDaemon = value.trimmed().toLongLong();
      if (key == "keyring") seen.keyringDaemon = value.trimmed().toLongLong();
    }
    return seen;
  }
  QTemporaryDir home;
};

}  // namespace

TEST_F(WithKeyringScriptTest, TheAppRunsOnABusOfTheRunsOwnThatEndsWithTheRunWhateverThePassword) {
  ASSERT_TRUE(QDir().mkpath(home.filePath("runtime")));
  const struct {
    const char* name;
    QByteArray input;
    bool keyring;   // the app reaches the keyring (unlocked or not)
    bool inMemory;  // the app keeps its secrets in memory for this run
  } rows[] = {
      {"no password", "", false, true},
      {"a new keyring's password", "first-password\n", true, false},
      {"a wrong password", "not-the-password\n", true, true},
      {"the keyring's password", "first-password\n", true, false},
      {"no password for a keyring that exists", "", false, true},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    const Seen seen = run(r.input);
    EXPECT_EQ(seen.exitCode, 0) << seen.errors.toStdString();
    EXPECT_FALSE(seen.bus.isEmpty()) << "the app gets no bus of the run's own";
    EXPECT_GT(seen.busDaemon, 0) << seen.errors.toStdString();
    EXPECT_EQ(seen.keyringDaemon > 0, r.keyring);
    EXPECT_EQ(seen.store, r.inMemory ? "memory" : "");
    if (seen.busDaemon > 0) EXPECT_TRUE(endsSoon(seen.busDaemon)) << "the bus outlives the run";
    if (seen.keyringDaemon > 0) EXPECT_TRUE(endsSoon(seen.keyringDaemon)) << "the keyring outlives the run";
  }
  EXPECT_TRUE(QFileInfo::exists(home.filePath("data/kelvor-keyring/keyrings/login.keyring")));
}
