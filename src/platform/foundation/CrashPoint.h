#pragma once

namespace platform {

// Named steps of the code that writes the user's data. A test makes a program end abruptly at
// one of them, as a power cut or kill -9 would: KELVOR_TEST_CRASH_AT="<step>" ends it the first
// time it reaches the step, "<step>:<n>" the n-th time. KELVOR_TEST_HOLD_AT="<step>" stops it
// there instead, the first time: it writes "held <step>" on its standard error and goes on once
// a line (or the end) comes on its standard input, so a test can run another program meanwhile.
// Without the variables a step costs one look at a cached value.
class CrashPoint {
public:
  static void reach(const char* step);
};

}  // namespace platform
