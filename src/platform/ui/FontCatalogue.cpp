#include "platform/ui/FontCatalogue.h"

#include <QFontDatabase>
#include <QThreadPool>

#include <atomic>

namespace platform {

bool FontCatalogue::prepareInBackground() {
  static std::atomic_bool started = false;
  if (started.exchange(true)) return false;
  QThreadPool::globalInstance()->start([] { QFontDatabase::families(); });
  return true;
}

}  // namespace platform
