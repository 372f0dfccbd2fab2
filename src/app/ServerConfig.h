#pragma once

#include <QString>
#include <QUrl>

// Where the application server lives. The base address is the setting "server.url"
// (environment KELVOR_SERVER_URL); every request path and every scene picture path is put
// directly behind it.
class ServerConfig {
public:
  static constexpr const char* kKey = "server.url";
  static constexpr const char* kDefaultBaseURL = "http://127.0.0.1:8765";

  // The base address without a trailing "/".
  static QString baseURL();
  // The base address followed by `path` ("/app/user/login", a picture path from the scene
  // catalogue). The path always stays on the server: a full address given as a path is not
  // followed elsewhere.
  static QUrl urlFor(const QString& path);
};
