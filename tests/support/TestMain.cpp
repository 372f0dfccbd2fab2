// Every test process runs offscreen, with HOME and the XDG folders in a fresh temp dir, secrets
// in memory and the scheduler on virtual time.
#include "platform/foundation/Scheduler.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  QTemporaryDir home;
  const QByteArray h = home.path().toUtf8();
  qputenv("HOME", h);
  qputenv("XDG_CONFIG_HOME", h + "/.config");
  qputenv("XDG_DATA_HOME", h + "/.local/share");
  qputenv("XDG_CACHE_HOME", h + "/.cache");
  qputenv("XDG_RUNTIME_DIR", h + "/.runtime");
  QDir().mkpath(home.path() + "/.runtime");
  QFile::setPermissions(home.path() + "/.runtime", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  qputenv("KELVOR_SECURE_STORE", "memory");
  if (qEnvironmentVariableIsEmpty("KELVOR_BLE_BACKEND")) qputenv("KELVOR_BLE_BACKEND", "simulated");
  QApplication app(argc, argv);
  QCoreApplication::setOrganizationName("Kelvor");
  QCoreApplication::setApplicationName("kelvor");
  platform::Scheduler::instance().setVirtualTime(true);
  return RUN_ALL_TESTS();
}
