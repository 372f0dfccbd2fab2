/*
 * Each test starts the local server first, then forces the network reachable, marks the home guide
 * seen and launches the app; teardown goes in reverse. restart() drops and relaunches only the
 * app, so the server and its data stay up.
 */
#include "support/LaunchedAppFixture.h"

#include "app/AppDelegate.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/Reachability.h"
#include "scenes/HomePageVC.h"

using platform::Reachability;
using platform::UserDefaults;

void LaunchedAppFixture::SetUp() {
  options.kdfIterations = 2000;  // hashing cost is not what these tests are about
  // The kdf setting must be in `options` before this call, because the base's SetUp starts the
  // server with them.
  DevServerFixture::SetUp();
  Reachability::setForcedStatus(Reachability::ReachableViaWiFi);
  UserDefaults::standard().setBool(HomePageVC::kGuideFlag, true);
  delegate = launchApp();
  UserDefaults::standard().setString("UUID", "INSTALL-1");  // after the first launch made one
}

void LaunchedAppFixture::TearDown() {
  delegate.reset();
  settle();
  Reachability::clearForcedStatus();
  DevServerFixture::TearDown();
}

void LaunchedAppFixture::restart() {
  delegate.reset();
  settle();
  delegate = launchApp();
}
