#pragma once

namespace platform {

// Qt's raster painting splits large fills and blends over the global thread pool, whose threads
// are started by the first frame that needs them (and end after half a minute idle). A launch
// starts them while the launch screen is up, so the first screen's frame does not wait for them.
class PaintThreads {
public:
  // Starts as many pool threads as the pool allows, once per process; true when this call did.
  // Each start-up task ends as soon as all have begun, or after kGatherWaitMs at the latest, so
  // the pool is never held.
  static constexpr int kGatherWaitMs = 100;
  static bool startInBackground();
};

}  // namespace platform
