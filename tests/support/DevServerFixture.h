#pragma once

#include "support/AppTestFixture.h"
#include "support/TestServer.h"

#include <QVariantMap>

// A test with the local application server running in-process on an ephemeral loopback port,
// and the app's server address (KELVOR_SERVER_URL) pointing at it.
class DevServerFixture : public AppTestFixture {
protected:
  void SetUp() override { restartServer(); }
  void TearDown() override { m_local.stop(); }

  // Options the server starts with; a test may change them in its own SetUp before calling
  // the base's SetUp.
  devserver::DevServer::Options options;
  devserver::DevServer& server() { return m_local.server(); }
  QString dataDir() const { return m_local.dataDir(); }
  // Starts a fresh server on the same data folder (what a restart of the program does).
  void restartServer() { m_local.start(options); }

private:
  TestServer m_local;
};
