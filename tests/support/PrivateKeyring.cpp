#include "support/PrivateKeyring.h"

#include "support/ChildProcesses.h"
#include "support/TestTime.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDeadlineTimer>
#include <QList>
#include <QThread>

namespace {
constexpr int kStartTimeoutMs = 20000;
constexpr const char* kSecrets = "org.freedesktop.secrets";
constexpr const char* kConnection = "kelvor-private-keyring";
}  // namespace

PrivateKeyring::~PrivateKeyring() { stop(); }

bool PrivateKeyring::start() {
  stop();
  m_dir = std::make_unique<QTemporaryDir>();
  if (!m_dir->isValid()) {
    m_error = "no folder for the keyring: " + m_dir->errorString();
    return false;
  }
  const int limit = TestTime::limitMs(kStartTimeoutMs);
  m_bus = std::make_unique<QProcess>();
  m_address = ChildProcesses::startBus(*m_bus, {"--session"}, limit, &m_error);
  if (m_address.isEmpty()) return false;

  m_keyring = std::make_unique<QProcess>();
  ChildProcesses::endWithParent(*m_keyring);
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("DBUS_SESSION_BUS_ADDRESS", m_address);
  env.insert("XDG_DATA_HOME", m_dir->filePath("data"));
  env.insert("XDG_RUNTIME_DIR", m_dir->path());
  m_keyring->setProcessEnvironment(env);
  m_keyring->start("gnome-keyring-daemon", {"--foreground", "--unlock", "--components=secrets",
                                            "--control-directory=" + m_dir->filePath("control")});
  if (!m_keyring->waitForStarted(limit)) {
    m_error = "cannot start gnome-keyring-daemon: " + m_keyring->errorString();
    return false;
  }
  // The password goes through a pipe only; the keyring is made with it.
  m_keyring->write("kelvor-test-keyring\n");
  m_keyring->waitForBytesWritten(limit);
  m_keyring->closeWriteChannel();

  bool answering = false;
  {
    QDBusConnection bus = QDBusConnection::connectToBus(m_address, kConnection);
    const QDeadlineTimer deadline(limit);
    while (bus.isConnected() && !deadline.hasExpired() && m_keyring->state() == QProcess::Running) {
      if (bus.interface()->isServiceRegistered(kSecrets)) {
        answering = true;
        break;
      }
      QThread::msleep(20);
    }
  }
  QDBusConnection::disconnectFromBus(kConnection);
  if (!answering) {
    m_error = "the keyring did not come up on the private bus: " + QString::fromLocal8Bit(m_keyring->readAllStandardError());
    return false;
  }
  qputenv("DBUS_SESSION_BUS_ADDRESS", m_address.toUtf8());
  return true;
}

void PrivateKeyring::stop() {
  ChildProcesses::stop(m_keyring);
  // The keyring library's connection to the bus ends this process when the bus goes away: the
  // bus stays up until the process ends, and ends with it.
  if (m_bus) {
    static auto* kept = new QList<QProcess*>;  // never destroyed: the bus must not end before the process
    kept->append(m_bus.release());
  }
  m_dir.reset();
  m_address.clear();
}
