#include "app/AppDelegate.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char* argv[]) {
  const bool hasDisplay = !qEnvironmentVariableIsEmpty("DISPLAY") ||
                          !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
                          !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
  if (!hasDisplay) {
    std::fprintf(stderr,
                 "kelvor: no display to open a window on; run it in a desktop session, or under a "
                 "virtual one with 'xvfb-run -a scripts/run'\n");
    return 1;
  }
  QApplication app(argc, argv);
  QCoreApplication::setOrganizationName("Kelvor");
  QCoreApplication::setApplicationName("kelvor");
  AppDelegate delegate;
  delegate.didFinishLaunchingWithOptions();
  return app.exec();
}
