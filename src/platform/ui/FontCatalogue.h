#pragma once

namespace platform {

// The system's list of fonts. Reading it (every font configuration file, then every font the
// system has) is the slowest part of the first text a screen lays out; a launch starts it on a
// worker thread while the launch screen is up, so the first screen finds it ready. Qt's font
// database guards itself, so a screen that gets there first only waits for the same work.
class FontCatalogue {
public:
  // Starts reading the list as launch work, once per process; true when this call started it.
  static bool prepareInBackground();
};

}  // namespace platform
