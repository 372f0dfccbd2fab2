// Any advertised name against any stored serial: the manual list's name rules must not crash,
// and a serial they build always ends in a product code and a version code after an id.
#include "device/ManualConnectVC.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const size_t split = std::min<size_t>(data[0], size - 1);
  const QString stored = QString::fromUtf8(reinterpret_cast<const char*>(data + 1), qsizetype(split));
  const QString name = QString::fromUtf8(reinterpret_cast<const char*>(data + 1 + split), qsizetype(size - 1 - split));
  ManualConnectVC::isListedName(name);
  ManualConnectVC::displayName(name);
  ManualConnectVC::isAlreadyAdded(name, {stored});
  const QString serial = ManualConnectVC::serialForName(name);
  if (!serial.isNull() && serial.size() < 5) std::abort();
  return 0;
}
