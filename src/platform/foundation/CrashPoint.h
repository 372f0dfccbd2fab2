#pragma once

namespace platform {

// Named steps of the code that writes the user's data. A test makes a program end abruptly at
// one of them, as a power cut or kill -9 would: KELVOR_TEST_CRASH_AT="<step>" ends it the first
// time it reaches the step, "<step>:<n>" the n-th time. Without the variable a step costs one
// look at a cached value.
class CrashPoint {
public:
  static void reach(const char* step);
};

}  // namespace platform
