#include "platform/foundation/ScratchFolder.h"

#include <QDir>
#include <QLockFile>
#include <QRandomGenerator>

namespace platform {

namespace {

constexpr const char* kLockSuffix = ".lock";

// A lock that stays held however old it is, for as long as its process lives.
std::unique_ptr<QLockFile> takeLock(const QString& path) {
  auto lock = std::make_unique<QLockFile>(path);
  lock->setStaleLockTime(0);
  if (!lock->tryLock(0)) return nullptr;
  return lock;
}

}  // namespace

ScratchFolder::ScratchFolder(const QString& parent) {
  clearStale(parent);
  if (!QDir().mkpath(parent)) {
    m_error = "cannot make " + parent;
    return;
  }
  // The lock comes first: a folder is never seen without the lock that says it is in use.
  for (int attempt = 0; attempt < 16 && !m_lock; ++attempt) {
    const QString name = QString::number(QRandomGenerator::global()->generate64(), 36);
    const QString folder = QDir(parent).filePath(name);
    if (QFileInfo::exists(folder) || QFileInfo::exists(folder + kLockSuffix)) continue;
    m_lock = takeLock(folder + kLockSuffix);
    if (!m_lock) continue;
    if (!QDir().mkdir(folder)) {
      m_error = "cannot make " + folder;
      m_lock.reset();
      return;
    }
    m_path = folder;
  }
  if (!m_lock && m_error.isEmpty()) m_error = "cannot lock a folder in " + parent;
}

ScratchFolder::~ScratchFolder() {
  if (!m_path.isEmpty()) QDir(m_path).removeRecursively();
  // The lock goes last (its destructor removes it).
}

int ScratchFolder::clearStale(const QString& parent) {
  const QDir dir(parent);
  int cleared = 0;
  QStringList names = dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
  // A lock without its folder: its process died before it made the folder.
  for (const QString& lock : dir.entryList({QString("*") + kLockSuffix}, QDir::Files | QDir::Hidden)) {
    const QString name = lock.chopped(int(qstrlen(kLockSuffix)));
    if (!names.contains(name)) names << name;
  }
  for (const QString& name : names) {
    const QString folder = dir.filePath(name);
    std::unique_ptr<QLockFile> lock = takeLock(folder + kLockSuffix);
    if (!lock) continue;  // a living process's
    if (QFileInfo(folder).isDir()) {
      QDir(folder).removeRecursively();
      ++cleared;
    }
  }
  return cleared;
}

}  // namespace platform
