#include "platform/foundation/ProcessMark.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUuid>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace platform {

namespace {

QString folder() { return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + "/running"; }

bool plainMark(const QString& mark) {
  static const QRegularExpression re("^[0-9a-f]{32}$");
  return re.match(mark).hasMatch();
}

// Whether the mark's file can be locked now: its program is gone. The file is removed then.
bool takeOver(const QString& path) {
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return errno == ENOENT;
  const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
  if (free) QFile::remove(path);
  ::close(fd);
  return free;
}

}  // namespace

QString ProcessMark::own() {
  static QMutex mutex;
  static QString mark;
  QMutexLocker lock(&mutex);
  if (!mark.isEmpty()) return mark;
  const QDir dir(folder());
  QDir().mkpath(dir.path());
  // Marks of programs that ended without anyone asking about them go now.
  for (const QString& name : dir.entryList(QDir::Files))
    if (plainMark(name)) takeOver(dir.filePath(name));
  for (int attempt = 0; attempt < 8 && mark.isEmpty(); ++attempt) {
    const QString candidate = QUuid::createUuid().toString(QUuid::Id128);
    const int fd = ::open(QFile::encodeName(dir.filePath(candidate)).constData(),
                          O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) continue;
    // Locked before anyone can know the mark, and held (the descriptor stays open) until the end.
    if (::flock(fd, LOCK_EX) == 0) {
      mark = candidate;
    } else {
      ::close(fd);
      QFile::remove(dir.filePath(candidate));
    }
  }
  return mark;
}

bool ProcessMark::isAlive(const QString& mark) {
  if (!plainMark(mark)) return false;
  if (mark == own()) return true;
  return !takeOver(QDir(folder()).filePath(mark));
}

}  // namespace platform
