#pragma once

#include <QString>

namespace platform {

// Tells whether the program that wrote a row is still running. Each program takes a mark of its
// own (a file it holds a lock on for its whole life) the first time it asks; the kernel drops
// the lock when the program ends, however it ends, so a mark whose lock can be taken belongs to
// a program that is gone. Marks live in one folder of the app's data, shared by every program of
// this user.
class ProcessMark {
public:
  // This program's mark; made on first use.
  static QString own();
  // Whether the program that holds `mark` is still running (this program's own mark is alive).
  // A mark of a program that is gone is removed.
  static bool isAlive(const QString& mark);
};

}  // namespace platform
