#pragma once

// What the transfer benchmarks share: the local server and its cloud stand-in started in this
// process, and the videos they serve.
#include "devserver/CloudStandIn.h"
#include "devserver/DevServer.h"
#include "support/AppAddresses.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QString>
#include <QStringList>

#include <memory>

// The local server on loopback, its data in `dataDir`, with the app's server and cloud
// addresses pointed at it; child processes inherit them. Null when it could not start.
inline std::unique_ptr<devserver::DevServer> startLocalServer(const QString& dataDir) {
  devserver::DevServer::Options options;
  options.dataDir = dataDir;
  options.kdfIterations = 2000;
  options.cloudQuotaBytes = qint64(1) << 40;  // rounds of hundreds of MB each
  auto server = std::make_unique<devserver::DevServer>(options);
  if (!server->start()) return nullptr;
  qputenv(kServerAddressSetting, server->url().toUtf8());
  for (const auto& [setting, path] : kCloudAddressSettings) qputenv(setting, (server->cloudUrl() + path).toUtf8());
  return server;
}

// `count` videos of `mb` MB in the cloud stand-in's "tesma" bucket, named "<prefix>-<i>.mov":
// one random megabyte, its first byte changed per megabyte and file so no two are alike. Their
// names, empty when one could not be written.
inline QStringList storeVideos(devserver::DevServer& server, const QString& prefix, int count, int mb) {
  QByteArray piece(1 << 20, 0);
  QRandomGenerator gen(7);
  for (char& c : piece) c = char(gen.bounded(256));
  QStringList names;
  for (int i = 0; i < count; ++i) {
    names << QString("%1-%2.mov").arg(prefix).arg(i);
    const QString path = server.cloud().videoPath("tesma", names.last());
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return {};
    for (int m = 0; m < mb; ++m) {
      piece[0] = char(m + i);
      if (f.write(piece) != piece.size()) return {};
    }
  }
  return names;
}
