#pragma once

#include <QString>

namespace platform {

// Tells whether the program that wrote a row, or made a work folder, is still running. Each
// program takes a mark of its own (a file it holds a lock on for its whole life) the first time
// it asks; the kernel drops the lock when the program ends, however it ends, so a mark whose
// lock can be taken belongs to a program that is gone. A mark is locked before it can be seen
// under its name. Marks live in one private folder of the app's data, shared by every program
// of this user.
class ProcessMark {
public:
  // This program's mark; made on first use. Empty when it cannot be had (no private folder for
  // the marks, a full disk): `error` says why, and nothing that needs it may go on.
  static QString own(QString* error = nullptr);
  enum class State {
    Alive,
    Gone,
    Unknown,  // cannot be looked at: `why` says why
  };
  // Whether the program that holds `mark` is still running (this program's own mark is alive).
  // A mark of a program that is gone is removed.
  static State stateOf(const QString& mark, QString* why = nullptr);
  // A mark that cannot be looked at counts as alive: what such a program holds is never taken
  // over.
  static bool isAlive(const QString& mark) { return stateOf(mark) != State::Gone; }
  // Ends this program's mark, once nothing it holds is under way any more (a program about to
  // end), so that it does not wait for the next program to be cleared. A later own() makes a
  // new one.
  static void release();
  // The folder of the marks.
  static QString folder();
};

}  // namespace platform
