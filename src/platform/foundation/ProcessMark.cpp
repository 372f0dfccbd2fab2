#include "platform/foundation/ProcessMark.h"

#include "platform/foundation/CrashPoint.h"
#include "platform/foundation/PrivateFolder.h"
#include "platform/foundation/SystemError.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUuid>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace platform {

namespace {

// A mark in the making: locked, not yet under its own name.
constexpr const char* kNewPrefix = ".new-";

bool plainMark(const QString& mark) {
  static const QRegularExpression re("^[0-9a-f]{32}$");
  return re.match(mark).hasMatch();
}

QByteArray native(const QString& path) { return QFile::encodeName(path); }

using State = ProcessMark::State;

// Whether the program that locked the file at `path` still runs; the file of one that is gone
// is removed. A file that cannot be looked at is not taken for a gone program's. Never waits:
// not on a lock, nor on something that is no plain file.
State lookAt(const QString& path, QString* why = nullptr) {
  const int fd = ::open(native(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return State::Gone;
    if (why) *why = "cannot open " + path + ": " + SystemError::text(errno);
    return State::Unknown;
  }
  State state = State::Alive;
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
    ::unlink(native(path).constData());
    state = State::Gone;
  } else if (errno != EWOULDBLOCK) {
    if (why) *why = "cannot lock " + path + ": " + SystemError::text(errno);
    state = State::Unknown;
  }
  ::close(fd);
  return state;
}

QMutex g_mutex;
QString g_mark;
int g_fd = -1;

}  // namespace

QString ProcessMark::folder() {
  return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + "/running";
}

QString ProcessMark::own(QString* error) {
  QMutexLocker lock(&g_mutex);
  if (!g_mark.isEmpty()) return g_mark;
  const auto fail = [error](const QString& why) {
    if (error) *error = "cannot mark this program as running: " + why;
    return QString();
  };
  QString why;
  if (!PrivateFolder::ensure(folder(), &why)) return fail(why);
  const QDir dir(folder());
  // Marks of programs that ended without anyone asking about them go now, and so do marks a
  // program was making when it ended.
  for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
    if (plainMark(name) || (name.startsWith(kNewPrefix) && plainMark(name.mid(int(qstrlen(kNewPrefix))))))
      lookAt(dir.filePath(name));
  }
  // Made under another name, locked, and only then given its own: no program ever sees the
  // mark of a running program unlocked.
  for (int attempt = 0; attempt < 8; ++attempt) {
    const QString candidate = QUuid::createUuid().toString(QUuid::Id128);
    const QString fresh = dir.filePath(kNewPrefix + candidate);
    const int fd = ::open(native(fresh).constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
      why = "cannot make a file in " + dir.path() + ": " + SystemError::text(errno);
      continue;
    }
    CrashPoint::reach("mark.made");
    // Another program sweeping may hold the new file a moment (and then remove it): try again.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      if (::rename(native(fresh).constData(), native(dir.filePath(candidate)).constData()) == 0) {
        CrashPoint::reach("mark.named");
        // The descriptor stays open, and the lock held, until the program ends or lets it go.
        g_mark = candidate;
        g_fd = fd;
        return g_mark;
      }
      why = "cannot name a file in " + dir.path() + ": " + SystemError::text(errno);
      ::unlink(native(fresh).constData());
    }
    ::close(fd);
  }
  return fail(why.isEmpty() ? "another program kept taking its file" : why);
}

ProcessMark::State ProcessMark::stateOf(const QString& mark, QString* why) {
  if (!plainMark(mark)) return State::Gone;
  {
    QMutexLocker lock(&g_mutex);
    if (mark == g_mark) return State::Alive;
  }
  return lookAt(QDir(folder()).filePath(mark), why);
}

void ProcessMark::release() {
  QMutexLocker lock(&g_mutex);
  if (g_mark.isEmpty()) return;
  // Removed while still locked: nobody takes it for a gone program's and clears it meanwhile.
  ::unlink(native(QDir(folder()).filePath(g_mark)).constData());
  ::close(g_fd);
  g_mark.clear();
  g_fd = -1;
}

}  // namespace platform
