#pragma once

#include "devserver/DevServer.h"

#include <QString>
#include <QTemporaryDir>

#include <memory>

// The local application server running in-process on an ephemeral loopback port, on a data
// folder of its own, with the app's server and cloud store addresses pointing at it.
class TestServer {
public:
  // Starts the server with `options` on this object's data folder; one already running is
  // stopped first, so a second start is what a restart of the program does.
  void start(devserver::DevServer::Options options);
  // Stops the server and points the app's addresses where nothing answers.
  void stop();

  devserver::DevServer& server() { return *m_server; }
  QString dataDir() const { return m_dir.path(); }

private:
  QTemporaryDir m_dir;
  std::unique_ptr<devserver::DevServer> m_server;
};
