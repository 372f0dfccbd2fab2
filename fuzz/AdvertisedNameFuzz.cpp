// Any advertised name against any device id: the link's name match must not crash and may
// only accept the two exact forms ("Qk508r-" + 8 characters of the id, "Orbix-" + 12).
#include "device/CBCentralSignleton.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const size_t split = std::min<size_t>(data[0], size - 1);
  const QString id = QString::fromUtf8(reinterpret_cast<const char*>(data + 1), qsizetype(split));
  const QString name = QString::fromUtf8(reinterpret_cast<const char*>(data + 1 + split), qsizetype(size - 1 - split));
  if (!CBCentralSignleton::advertisedNameMatches(name, id)) return 0;
  const bool codeForm = id.size() >= 8 && name == "Qk508r-" + id.left(8);
  const bool wordForm = id.size() >= 12 && name == "Orbix-" + id.left(12);
  if (!codeForm && !wordForm) std::abort();
  return 0;
}
