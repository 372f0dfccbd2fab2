#pragma once

// How long a test may wait, in real time, for work that takes real time (a sign-in, the password
// hash, a start-up, a round trip). Limits are written as a plain build needs them; the sanitizers
// slow the same work three to ten times, so there every limit is scaled. KELVOR_TEST_TIME_SCALE
// (a factor, e.g. 2.5) replaces the built-in scale for a slower or busier machine.
namespace TestTime {
// The factor in force: KELVOR_TEST_TIME_SCALE when set and positive, else 4 under a sanitizer,
// else 1.
double scale();
// `plainMs` scaled.
int limitMs(int plainMs);
}  // namespace TestTime
