#pragma once

#include "platform/foundation/Scheduler.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

class AppDelegate;

namespace platform {
class AlertController;
class MetadataOutput;
class NavigationController;
class ViewController;
class Window;
}  // namespace platform

// Base of tests that run screens: virtual clock helpers and a look at what the window shows.
class AppTestFixture : public ::testing::Test {
protected:
  // Moves the virtual clock on by `ms`, running what falls due.
  static void advance(qint64 ms) { platform::Scheduler::instance().advance(ms); }
  // Runs queued work without moving the clock.
  static void settle() { platform::Scheduler::instance().advance(0); }

  static platform::Window* window();
  static platform::ViewController* root();
  static platform::NavigationController* rootNavigation();
  // Class names of the root navigation stack, bottom first.
  static QStringList stackClassNames();
  static platform::ViewController* topScreen();
  static platform::AlertController* alert();
  // Waits (real time, events processed) until `done` holds; for real network round trips. The
  // limit is what a plain build needs; it is scaled for slower builds (support/TestTime.h).
  static bool waitFor(const std::function<bool()>& done, int timeoutMs = 5000);
  // For a world that answers in real time (the BlueZ stand-in): moves the virtual clock along
  // with the real one, never faster, handling events, until `done` holds, or for `limitMs` of
  // app time (false if `done` was given and never held).
  static bool runWithRealTime(const std::function<bool()>& done, qint64 limitMs);
  // Waits (real time) until the app's HTTP client has no request out, so every reply has been
  // handled, then runs what the replies queued. False if a request is still out at the time-out.
  static bool networkIdle(int timeoutMs = 5000);
  // Films one frame on the synthetic camera and waits (real time) until `output`'s detector is
  // done with it, or until `stop` holds.
  static bool filmOneFrame(platform::MetadataOutput* output, const std::function<bool()>& stop = {});
  // Starts the application as the system does and lets the launch hold run out.
  static std::unique_ptr<AppDelegate> launchApp();
};
