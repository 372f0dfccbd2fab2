/*
 * Starts the application as a single running copy. It refuses to start without a display, then
 * tries to become the listener on the InstanceChannel; if that fails and another copy accepts the
 * URL from the command line, this process exits there. Otherwise AppDelegate launches the UI, and
 * URLs and show requests arriving from later starts are routed to it. After the event loop ends,
 * photo saves still under way finish before the process mark is released.
 */
#include "app/AppDelegate.h"
#include "platform/foundation/InstanceChannel.h"
#include "platform/foundation/ProcessMark.h"
#include "platform/photos/PhotoLibrary.h"
#include "platform/ui/Window.h"

#include <QApplication>

#include <cstdio>

using platform::InstanceChannel;

int main(int argc, char* argv[]) {
  // Any of these three variables counts as a display; the check runs before QApplication is
  // created, so the user gets a readable message and exit code 1.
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

  // "kelvor <url>": a copy already running gets the URL, and this start ends there.
  const QUrl opened = InstanceChannel::urlFromArguments(app.arguments().mid(1));
  InstanceChannel channel;
  // listen fails when another copy holds the channel; if that copy does not answer either, this
  // process goes on as a second copy.
  if (!channel.listen()) {
    if (channel.sendToRunning(opened)) return 0;
    std::fprintf(stderr, "kelvor: the running copy does not answer; starting another\n");
  }

  AppDelegate delegate;
  // URLs from later starts are unwrapped before the delegate opens them, the same as this start's
  // own URL below.
  QObject::connect(&channel, &InstanceChannel::urlReceived, &delegate,
                   [&delegate](const QUrl& url) { delegate.openURLWhenLaunched(InstanceChannel::unwrap(url)); });
  // A later start that asks to be shown brings this copy's window to the front, when the delegate
  // has one.
  QObject::connect(&channel, &InstanceChannel::showRequested, &delegate, [&delegate] {
    if (platform::Window* w = delegate.window()) {
      w->raise();
      w->activateWindow();
    }
  });
  // The delegate launches first, so the URL from this start is opened into an app that has already
  // launched.
  delegate.didFinishLaunchingWithOptions();
  if (!opened.isEmpty()) delegate.openURLWhenLaunched(InstanceChannel::unwrap(opened));
  // The exit code is kept so the cleanup below runs before it is returned.
  const int code = app.exec();
  // Saves still under way end first: the mark says they are this program's until then.
  platform::PhotoLibrary::instance().waitForWork();
  platform::ProcessMark::release();
  return code;
}
