#pragma once

#include <QByteArray>
#include <QString>

// Points HOME and the XDG folders at `dir`, so settings, Documents, caches and albums of a test
// or benchmark run never touch the user's own, and keeps secrets in memory.
inline void isolateHome(const QString& dir) {
  const QByteArray h = dir.toUtf8();
  qputenv("HOME", h);
  qputenv("XDG_CONFIG_HOME", h + "/.config");
  qputenv("XDG_DATA_HOME", h + "/.local/share");
  qputenv("XDG_CACHE_HOME", h + "/.cache");
  qputenv("KELVOR_SECURE_STORE", "memory");
}
