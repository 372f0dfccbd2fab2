/*
 * Helpers for screen tests that drive the app on a shared virtual clock (the Scheduler) while
 * pumping Qt's real event loop. The window look-ups return null when there is no key window.
 * waitFor is the basic real-time loop: it polls a condition, processes events and runs work due at
 * the current virtual time without moving the clock. runWithRealTime, networkIdle and filmOneFrame
 * are built on it.
 */
#include "support/AppTestFixture.h"

#include "app/AppDelegate.h"
#include "app/NetworkManager.h"
#include "platform/camera/MetadataOutput.h"
#include "platform/camera/SyntheticFrameSource.h"
#include "platform/net/HttpClient.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "support/TestTime.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <climits>

using namespace platform;

Window* AppTestFixture::window() { return Window::keyWindow(); }

ViewController* AppTestFixture::root() { return window() ? window()->rootViewController() : nullptr; }

NavigationController* AppTestFixture::rootNavigation() { return qobject_cast<NavigationController*>(root()); }

QStringList AppTestFixture::stackClassNames() {
  QStringList names;
  if (auto* nav = rootNavigation())
    for (auto* vc : nav->viewControllers()) names << vc->metaObject()->className();
  return names;
}

ViewController* AppTestFixture::topScreen() { return window() ? window()->topViewController() : nullptr; }

AlertController* AppTestFixture::alert() { return window() ? window()->presentedAlert() : nullptr; }

bool AppTestFixture::waitFor(const std::function<bool()>& done, int timeoutMs) {
  // The given time-out is scaled by TestTime for slower builds.
  const int limit = TestTime::limitMs(timeoutMs);
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > limit) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // Runs work already due, so callbacks that Qt events queued on the scheduler also run in the
    // same round.
    platform::Scheduler::instance().advance(0);
    // Sleeping 1 ms keeps the loop from spinning while it waits.
    QThread::msleep(1);
  }
  return true;
}

bool AppTestFixture::runWithRealTime(const std::function<bool()>& done, qint64 limitMs) {
  constexpr qint64 kStepMs = 5;
  QElapsedTimer real;
  real.start();
  // With a goal the limit only bounds the wait, so it is scaled like any other; without one it
  // is the app time to run.
  const qint64 limit = done ? TestTime::limitMs(int(qMin<qint64>(limitMs, INT_MAX))) : limitMs;
  for (qint64 passed = 0; !done || !done(); passed += kStepMs) {
    if (passed >= limit) return !done;
    // Waits until real time has caught up with the next step, so the virtual clock never runs
    // ahead: at passed = 10 it waits until 15 ms of real time have gone, then advances 5 ms.
    waitFor([&] { return real.elapsed() >= passed + kStepMs; }, 50);
    platform::Scheduler::instance().advance(kStepMs);
  }
  return true;
}

bool AppTestFixture::networkIdle(int timeoutMs) {
  // The client forgets a request before it calls the request's handler, so an idle client has
  // handled every reply.
  const bool idle = waitFor(
      [] {
        HttpClient* client = NetworkManager::shareInstance().manager();
        return !client || client->runningCount() == 0;
      },
      timeoutMs);
  // Runs the work that the reply handlers queued, whether or not the wait timed out.
  settle();
  return idle;
}

bool AppTestFixture::filmOneFrame(MetadataOutput* output, const std::function<bool()>& stop) {
  // Advancing one frame interval makes the synthetic source emit a frame.
  advance(SyntheticFrameSource::kFrameIntervalMs);
  return waitFor([&] { return (stop && stop()) || !output->isBusy(); });
}

std::unique_ptr<AppDelegate> AppTestFixture::launchApp() {
  auto delegate = std::make_unique<AppDelegate>();
  delegate->didFinishLaunchingWithOptions();
  // Moves the clock past the launch hold so the first screen is in place when this returns.
  advance(AppDelegate::kLaunchHoldMs);
  settle();
  return delegate;
}
