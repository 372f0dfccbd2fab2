#pragma once

#include "support/AppTestFixture.h"

#include "devserver/DevServer.h"

#include <QTemporaryDir>
#include <QVariantMap>

#include <memory>

// A test with the local application server running in-process on an ephemeral loopback port,
// and the app's server address (KELVOR_SERVER_URL) pointing at it.
class DevServerFixture : public AppTestFixture {
protected:
  void SetUp() override;
  void TearDown() override;

  // Options the server starts with; a test may change them in its own SetUp before calling
  // the base's SetUp.
  devserver::DevServer::Options options;
  devserver::DevServer& server() { return *m_server; }
  QString dataDir() const { return m_dir.path(); }
  // Starts a fresh server on the same data folder (what a restart of the program does).
  void restartServer();

private:
  QTemporaryDir m_dir;
  std::unique_ptr<devserver::DevServer> m_server;
};
