#pragma once

#include <QString>

namespace platform {

// A folder of this process's own inside `parent`, for files that must not outlive their work
// (downloads on their way into the album). `parent` must be a private folder of this user
// (PrivateFolder); no other place is ever used. The folder is named after the process's
// liveness mark (ProcessMark), so a folder whose mark is gone was left by a killed process, and
// is removed whenever a ScratchFolder is made under the same parent (or clearStale() runs).
// Several processes at once each have their own and never touch another's.
class ScratchFolder {
public:
  explicit ScratchFolder(const QString& parent);
  // Removes the folder and what is in it.
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  // Empty when the folder could not be had; error() says why.
  QString path() const { return m_path; }
  QString error() const { return m_error; }

  // Removes the folders under `parent` whose process is gone: only folders (never what a link
  // leads to), only this user's, only those named as this class names them; how many went.
  static int clearStale(const QString& parent);

private:
  // clearStale() in a parent already checked.
  static int clearIn(const QString& parent);

  QString m_parent;
  QString m_path;
  QString m_error;
};

}  // namespace platform
