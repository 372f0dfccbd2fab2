#pragma once

#include <functional>

namespace platform {

// Work a launch runs on the global thread pool while the launch screen is up (reading the font
// list, the image plugin list, pictures). When the application ends, it waits for what is
// still running before Qt takes down what that work uses, so an app closed at once does not
// pull the font database out from under a worker.
class LaunchWork {
public:
  static void start(std::function<void()> work);
  // Returns once no launch work is running (called as the application ends).
  static void waitForAll();
};

}  // namespace platform
