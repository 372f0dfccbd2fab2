#include "platform/foundation/ProcessMark.h"

#include "platform/foundation/CrashPoint.h"
#include "platform/foundation/PrivateFolder.h"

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

enum class Holder { Gone, Alive, Unknown };

// Whether the program that locked the file at `path` still runs; the file of one that is gone
// is removed. A file that cannot be looked at is not taken for a gone program's.
Holder lookAt(const QString& path) {
  const int fd = ::open(native(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? Holder::Gone : Holder::Unknown;
  Holder holder = Holder::Alive;
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
    ::unlink(native(path).constData());
    holder = Holder::Gone;
  } else if (errno != EWOULDBLOCK) {
    holder = Holder::Unknown;
  }
  ::close(fd);
  return holder;
}

}  // namespace

QString ProcessMark::folder() {
  return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + "/running";
}

QString ProcessMark::own(QString* error) {
  static QMutex mutex;
  static QString mark;
  QMutexLocker lock(&mutex);
  if (!mark.isEmpty()) return mark;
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
      why = "cannot make a file in " + dir.path() + ": " + QString::fromLocal8Bit(std::strerror(errno));
      continue;
    }
    CrashPoint::reach("mark.made");
    // Another program sweeping may hold the new file a moment (and then remove it): try again.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      if (::rename(native(fresh).constData(), native(dir.filePath(candidate)).constData()) == 0) {
        mark = candidate;  // the descriptor stays open, and the lock held, until the program ends
        return mark;
      }
      why = "cannot name a file in " + dir.path() + ": " + QString::fromLocal8Bit(std::strerror(errno));
      ::unlink(native(fresh).constData());
    }
    ::close(fd);
  }
  return fail(why.isEmpty() ? "another program kept taking its file" : why);
}

bool ProcessMark::isAlive(const QString& mark) {
  if (!plainMark(mark)) return false;
  if (mark == own()) return true;
  // A mark that cannot be looked at is taken for a running program's: nothing of it is taken over.
  return lookAt(QDir(folder()).filePath(mark)) != Holder::Gone;
}

}  // namespace platform
