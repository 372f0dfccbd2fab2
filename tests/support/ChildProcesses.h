#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

#include <memory>

// The helper processes a test starts (private buses, stand-ins): they end with the test process,
// even when it crashes, so nothing is left running or holding the test's output open.
namespace ChildProcesses {

// Asks the system to end `p` with this process; call before starting it.
void endWithParent(QProcess& p);
// Ends `p` (asked first, then killed) and lets it go.
void stop(std::unique_ptr<QProcess>& p);
// Starts a dbus-daemon of its own on `bus` with `configArgs` ("--session", or a config file) and
// returns the address it prints; empty, with `error` set, when it does not come up in time.
QString startBus(QProcess& bus, const QStringList& configArgs, int timeoutMs, QString* error);

// Waits until `p`, started with KELVOR_TEST_HOLD_AT, says it is held at `step`; what it said on
// its error channel meanwhile goes to `said`. False when it never got there (it ended first, or
// `timeoutMs` passed).
bool heldAt(QProcess& p, const QString& step, QByteArray* said, int timeoutMs);

}  // namespace ChildProcesses
