/*
 * Gives each process its own folder under a private parent, named "<mark>-<random base-36
 * number>", and removes it with the object. The constructor checks the parent, gets the mark,
 * sweeps out folders of processes that are gone, then tries names. On failure path() stays empty
 * and error() says why.
 */
#include "platform/foundation/ScratchFolder.h"

#include "platform/foundation/PrivateFolder.h"
#include "platform/foundation/ProcessMark.h"
#include "platform/foundation/SystemError.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// "<mark>-<n>": the mark of the process that made it.
QString markOf(const QString& name) {
  // A name counts only as 32 lowercase hex digits, a dash and 1 to 16 base-36 digits; a 64-bit
  // number takes at most 13, so every name made below matches.
  static const QRegularExpression re("^([0-9a-f]{32})-[0-9a-z]{1,16}$");
  const auto m = re.match(name);
  return m.hasMatch() ? m.captured(1) : QString();
}

}  // namespace

ScratchFolder::ScratchFolder(const QString& parent) : m_parent(parent) {
  QString why;
  if (!PrivateFolder::ensure(parent, &why)) {
    m_error = "no private folder for work files: " + why;
    return;
  }
  const QString mark = ProcessMark::own(&why);
  if (mark.isEmpty()) {
    m_error = why;
    return;
  }
  clearIn(parent);
  for (int attempt = 0; attempt < 16; ++attempt) {
    const QString name = mark + '-' + QString::number(QRandomGenerator::global()->generate64(), 36);
    const QString folder = QDir(parent).filePath(name);
    // mkdir fails with EEXIST on any existing entry, a link included, so a taken name is retried
    // with a new number, up to 16 times.
    if (::mkdir(QFile::encodeName(folder).constData(), 0700) == 0) {
      m_path = folder;
      return;
    }
    if (errno != EEXIST) {
      const QString reason = SystemError::actionable(errno);
      m_error = "cannot make " + folder + (reason.isEmpty() ? QString() : ": " + reason);
      return;
    }
  }
  m_error = "cannot make a folder in " + parent;
}

ScratchFolder::~ScratchFolder() {
  if (!m_path.isEmpty()) PrivateFolder::removeEntry(m_parent, QFileInfo(m_path).fileName());
}

int ScratchFolder::clearStale(const QString& parent) {
  QString why;
  return PrivateFolder::ensure(parent, &why) ? clearIn(parent) : 0;
}

int ScratchFolder::clearIn(const QString& parent) {
  int cleared = 0;
  const QDir dir(parent);
  for (const QString& name : dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
    const QString mark = markOf(name);
    if (mark.isEmpty()) continue;
    struct stat st {};
    // lstat does not follow links: a link, a non-folder, another user's entry or one that cannot
    // be read is left alone.
    if (::lstat(QFile::encodeName(dir.filePath(name)).constData(), &st) != 0 || !S_ISDIR(st.st_mode) ||
        st.st_uid != ::geteuid())
      continue;
    if (ProcessMark::isAlive(mark)) continue;
    cleared += PrivateFolder::removeEntry(parent, name);
  }
  return cleared;
}

}  // namespace platform
