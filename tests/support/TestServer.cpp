#include "support/TestServer.h"

#include <gtest/gtest.h>

#include <utility>

namespace {
// The app's cloud store addresses, all pointed at the server's cloud stand-in.
const std::pair<const char*, const char*> kCloudSettings[] = {
    {"KELVOR_CLOUD_IMAGE_UPLOAD_URL", "/image/upload"},
    {"KELVOR_CLOUD_VIDEO_UPLOAD_URL", "/video/upload"},
    {"KELVOR_CLOUD_IMAGE_DOWNLOAD_BASE", "/image/"},
    {"KELVOR_CLOUD_VIDEO_DOWNLOAD_BASE", "/video/tesma/"},
};
}  // namespace

void TestServer::start(devserver::DevServer::Options options) {
  ASSERT_TRUE(m_dir.isValid());
  options.dataDir = m_dir.path();
  m_server.reset();
  m_server = std::make_unique<devserver::DevServer>(options);
  QString error;
  ASSERT_TRUE(m_server->start(&error)) << error.toStdString();
  qputenv("KELVOR_SERVER_URL", m_server->url().toUtf8());
  const QByteArray cloud = m_server->cloudUrl().toUtf8();
  for (const auto& [name, path] : kCloudSettings) qputenv(name, cloud + path);
}

void TestServer::stop() {
  if (m_server) m_server->stop();
  m_server.reset();
  qunsetenv("KELVOR_SERVER_URL");
  for (const auto& [name, path] : kCloudSettings) qunsetenv(name);
}
