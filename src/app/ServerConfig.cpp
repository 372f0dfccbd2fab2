/*
 * Builds server addresses from the configured base, trimmed of whitespace and trailing slashes,
 * with one "/" before the path.
 */
#include "app/ServerConfig.h"

#include "platform/foundation/Config.h"

QString ServerConfig::baseURL() {
  QString base = platform::Config::value(kKey, kDefaultBaseURL).trimmed();
  while (base.endsWith('/')) base.chop(1);
  return base;
}

QUrl ServerConfig::urlFor(const QString& path) {
  if (path.isEmpty()) return QUrl(baseURL());
  return QUrl(baseURL() + (path.startsWith('/') ? path : "/" + path));
}
