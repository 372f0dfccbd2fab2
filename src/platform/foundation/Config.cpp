/*
 * Looks up a setting in the environment first, then in the stored settings, then falls back to the
 * default; an empty value counts as unset.
 */
#include "platform/foundation/Config.h"

#include "platform/foundation/UserDefaults.h"

namespace platform {

QString Config::envName(const QString& key) {
  QString name = "KELVOR_";
  // Example: "cloud.image.upload_url" gives KELVOR_CLOUD_IMAGE_UPLOAD_URL.
  for (QChar c : key) name += c.isLetterOrNumber() ? c.toUpper() : QChar('_');
  return name;
}

QString Config::value(const QString& key, const QString& defaultValue) {
  const QByteArray env = qgetenv(envName(key).toLatin1().constData());
  if (!env.isEmpty()) return QString::fromUtf8(env);
  const QString stored = UserDefaults::standard().string("config/" + key);
  if (!stored.isEmpty()) return stored;
  return defaultValue;
}

}  // namespace platform
