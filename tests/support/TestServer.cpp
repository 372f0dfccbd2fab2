/*
 * Starts a fresh server on this object's own data folder and publishes its addresses through
 * environment variables; stopping points them back at nothing.
 */
#include "support/TestServer.h"

#include "support/AppAddresses.h"

#include <gtest/gtest.h>

void TestServer::start(devserver::DevServer::Options options) {
  ASSERT_TRUE(m_dir.isValid());
  options.dataDir = m_dir.path();
  // The old server is destroyed before the new one is built.
  m_server.reset();
  m_server = std::make_unique<devserver::DevServer>(options);
  QString error;
  ASSERT_TRUE(m_server->start(&error)) << error.toStdString();
  qputenv(kServerAddressSetting, m_server->url().toUtf8());
  const QByteArray cloud = m_server->cloudUrl().toUtf8();
  for (const auto& [name, path] : kCloudAddressSettings) qputenv(name, cloud + path);
}

void TestServer::stop() {
  if (m_server) m_server->stop();
  m_server.reset();
  pointAppAtNothing();
}
