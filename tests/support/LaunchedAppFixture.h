#pragma once

#include "support/DevServerFixture.h"

#include <memory>

class AppDelegate;

// The app launched signed out against the local server, with the network reachable, the home
// guide already seen and the installation id "INSTALL-1".
class LaunchedAppFixture : public DevServerFixture {
protected:
  void SetUp() override;
  void TearDown() override;
  // What a quit and a new start do (secrets kept in memory stand for a keyring that kept them).
  void restart();

  std::unique_ptr<AppDelegate> delegate;
};
