/*
 * Picks the time factor from the environment or the build's sanitizer flags and multiplies each
 * plain limit by it.
 */
#include "support/TestTime.h"

#include <QtGlobal>

#include <cmath>
#include <limits>

namespace {
// GCC marks AddressSanitizer with a macro, while Clang reports sanitizers through __has_feature.
constexpr bool kSanitized =
#if defined(__SANITIZE_ADDRESS__)
    true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(undefined_behavior_sanitizer)
    true;
#else
    false;
#endif
#else
    false;
#endif
}  // namespace

double TestTime::scale() {
  bool ok = false;
  const double set = qEnvironmentVariable("KELVOR_TEST_TIME_SCALE").toDouble(&ok);
  if (ok && set > 0) return set;
  return kSanitized ? 4.0 : 1.0;
}

int TestTime::limitMs(int plainMs) {
  const double scaled = std::ceil(plainMs * scale());
  // The clamp is needed because the double can exceed int: 1e9 ms at scale 4 gives INT_MAX.
  return scaled >= std::numeric_limits<int>::max() ? std::numeric_limits<int>::max() : int(scaled);
}
