/*
 * Reads Qt's font families on a launch worker; the atomic exchange lets only the first caller
 * start it.
 */
#include "platform/ui/FontCatalogue.h"

#include "platform/foundation/LaunchWork.h"

#include <QFontDatabase>
#include <QStringList>

#include <atomic>

namespace platform {

bool FontCatalogue::prepareInBackground() {
  static std::atomic_bool started = false;
  if (started.exchange(true)) return false;
  LaunchWork::start([] { QFontDatabase::families(); });
  return true;
}

}  // namespace platform
