/*
 * Reads the test variables once, on the first reach, and either pauses the process at the named
 * step or kills it with SIGKILL on the chosen pass.
 */
#include "platform/foundation/CrashPoint.h"

#include <QAtomicInt>
#include <QByteArray>
#include <QtGlobal>

#include <csignal>
#include <cstdio>

namespace platform {

namespace {

void hold(const char* step) {
  static const QByteArray wanted = qgetenv("KELVOR_TEST_HOLD_AT");
  static QAtomicInt held = 0;
  // The atomic counter lets only the first thread that arrives pause.
  if (wanted.isEmpty() || wanted != step || held.fetchAndAddOrdered(1) != 0) return;
  std::fprintf(stderr, "held %s\n", step);
  std::fflush(stderr);
  char line[64];
  (void)std::fgets(line, sizeof line, stdin);
}

}  // namespace

void CrashPoint::reach(const char* step) {
  hold(step);
  static const QByteArray wanted = qgetenv("KELVOR_TEST_CRASH_AT");
  if (wanted.isEmpty()) return;
  // lastIndexOf lets step names contain colons; "save:3" gives the name "save" and nth 3, so the
  // third reach kills the process.
  static const QByteArray name = wanted.contains(':') ? wanted.left(wanted.lastIndexOf(':')) : wanted;
  static const int nth = wanted.contains(':') ? wanted.mid(wanted.lastIndexOf(':') + 1).toInt() : 1;
  static QAtomicInt reached = 0;
  if (name != step) return;
  if (reached.fetchAndAddOrdered(1) + 1 == nth) std::raise(SIGKILL);
}

}  // namespace platform
