#pragma once

#include <QString>

namespace platform {

// A folder only this user can enter, for files another local user must neither read, plant
// nor remove (work files, liveness marks). Nothing here follows a link it did not check.
class PrivateFolder {
public:
  // Makes `path` (and what is missing above it, each level checked before the next is made in
  // it) and checks it: a real folder, not a link, owned by this user, closed to everyone else (a
  // folder that others could only read is closed; one they could write is refused, as something
  // may have been planted in it), and every folder above it owned by this user or the system,
  // none writable by others unless sticky. A group that holds only this user (a private group)
  // is this user: what it may write is safe. False, with `error` saying why, when it cannot be
  // had.
  static bool ensure(const QString& path, QString* error);

  // Removes `name` in the folder `parent`: a folder with everything in it, anything else as
  // the entry it is. Links are removed, never followed. True when it is gone.
  static bool removeEntry(const QString& parent, const QString& name);
};

}  // namespace platform
