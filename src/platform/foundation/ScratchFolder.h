#pragma once

#include <QString>

#include <memory>

class QLockFile;

namespace platform {

// A folder of this process's own under `parent`, for files that must not outlive their work
// (downloads on their way into the album). A lock next to it ("<name>.lock") is held while the
// process lives; a folder whose lock no living process holds was left by a killed one, and is
// removed whenever a ScratchFolder is made under the same parent (or clearStale() runs). Several
// processes at once each have their own and never touch another's.
class ScratchFolder {
public:
  explicit ScratchFolder(const QString& parent);
  // Removes the folder and what is in it.
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  // Empty when the folder could not be made; error() says why.
  QString path() const { return m_path; }
  QString error() const { return m_error; }

  // Removes the folders under `parent` that no living process holds; how many went.
  static int clearStale(const QString& parent);

private:
  QString m_path;
  QString m_error;
  std::unique_ptr<QLockFile> m_lock;
};

}  // namespace platform
