#pragma once

#include <QString>

namespace platform {

// A failed system call's errno in words.
class SystemError {
public:
  // Words a person can act on ("no space left on the device", "not writable"); empty for the
  // errors that have no such words.
  static QString actionable(int errnum);
  // Those words, or the system's own text for the others.
  static QString text(int errnum);
};

}  // namespace platform
