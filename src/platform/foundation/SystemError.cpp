/*
 * Turns an errno into words: a full disk or quota, a file that is too large, and permission or
 * read-only errors get short phrases, and text() falls back to strerror() for the rest.
 */
#include "platform/foundation/SystemError.h"

#include <cerrno>
#include <cstring>

namespace platform {

QString SystemError::actionable(int errnum) {
  switch (errnum) {
    case ENOSPC:
    case EDQUOT:
      return "no space left on the device";
    case EFBIG:
      return "the file is larger than the system allows";
    case EACCES:
    case EPERM:
    case EROFS:
      return "not writable";
    default:
      return QString();
  }
}

QString SystemError::text(int errnum) {
  const QString known = actionable(errnum);
  return known.isEmpty() ? QString::fromLocal8Bit(std::strerror(errnum)) : known;
}

}  // namespace platform
