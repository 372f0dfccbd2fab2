#pragma once

#include <QObject>

namespace platform {

// The window the program shows as its key window, kept below the screens so that code built
// without them (what the transfer tool runs) can tell a program showing a window from one
// that shows none. The platform's Window sets it; it forgets a window that is destroyed.
class KeyWindow {
public:
  static QObject* current();
  static void set(QObject* window);
};

}  // namespace platform
