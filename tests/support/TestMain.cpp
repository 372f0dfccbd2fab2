// Every test process runs offscreen, with HOME and the XDG folders in a fresh temp dir, secrets
// in memory, every outside address where nothing answers and the scheduler on virtual time.
#include "platform/foundation/Scheduler.h"
#include "support/AppAddresses.h"
#include "support/IsolatedHome.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  QTemporaryDir home;
  isolateHome(home.path());
  pointAppAtNothing();
  qputenv("XDG_RUNTIME_DIR", home.path().toUtf8() + "/.runtime");
  QDir().mkpath(home.path() + "/.runtime");
  QFile::setPermissions(home.path() + "/.runtime", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  if (qEnvironmentVariableIsEmpty("KELVOR_BLE_BACKEND")) qputenv("KELVOR_BLE_BACKEND", "simulated");
  QApplication app(argc, argv);
  QCoreApplication::setOrganizationName("Kelvor");
  QCoreApplication::setApplicationName("kelvor");
  platform::Scheduler::instance().setVirtualTime(true);
  return RUN_ALL_TESTS();
}
