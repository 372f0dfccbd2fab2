#pragma once

#include <QString>

namespace platform {

// Configuration values that were compiled into the original app (server address, component
// identifiers, the device access code, cloud bucket names, which Bluetooth backend to use).
// Each has a built-in default; a person overrides it with the environment variable
// KELVOR_<KEY> (key upper-cased, dots as underscores) or the key "config/<key>" in the
// settings file.
class Config {
public:
  static QString value(const QString& key, const QString& defaultValue);
  static QString envName(const QString& key);
};

}  // namespace platform
