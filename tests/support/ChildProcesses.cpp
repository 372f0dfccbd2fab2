/*
 * Helpers for the processes that tests start: tie each one's life to this process, stop it within
 * bounded time, wait for a marker line on its standard error, and start a dbus-daemon and read the
 * address it prints.
 */
#include "support/ChildProcesses.h"

#include <QElapsedTimer>

#include <csignal>
#include <sys/prctl.h>

namespace ChildProcesses {

void endWithParent(QProcess& p) {
  // Runs in the child before exec, so the kernel sends the child SIGTERM when its parent thread
  // dies.
  p.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
}

void stop(std::unique_ptr<QProcess>& p) {
  if (!p) return;
  if (p->state() != QProcess::NotRunning) {
    // SIGTERM first, then SIGKILL after three seconds; the pointer is reset in every case, even
    // when the process had already ended.
    p->terminate();
    if (!p->waitForFinished(3000)) {
      p->kill();
      p->waitForFinished(3000);
    }
  }
  p.reset();
}

bool heldAt(QProcess& p, const QString& step, QByteArray* said, int timeoutMs) {
  const QByteArray wanted = "held " + step.toUtf8();
  QElapsedTimer waited;
  waited.start();
  p.setReadChannel(QProcess::StandardError);
  // The text read so far accumulates in *said across calls, so a marker seen earlier still counts;
  // the loop gives up if the process exits or the time runs out.
  while (!said->contains(wanted)) {
    if (waited.elapsed() > timeoutMs || p.state() == QProcess::NotRunning) return false;
    p.waitForReadyRead(50);
    *said += p.readAllStandardError();
  }
  return true;
}

QString startBus(QProcess& bus, const QStringList& configArgs, int timeoutMs, QString* error) {
  endWithParent(bus);
  bus.setProcessChannelMode(QProcess::SeparateChannels);
  bus.start("dbus-daemon", configArgs + QStringList{"--print-address=1", "--nofork"});
  if (!bus.waitForStarted(timeoutMs)) {
    *error = "cannot start dbus-daemon: " + bus.errorString();
    return QString();
  }
  QByteArray line;
  // --print-address=1 writes the address to standard output; reading continues to the first
  // newline, and that line, trimmed, is returned.
  while (!line.contains('\n')) {
    if (!bus.waitForReadyRead(timeoutMs)) {
      *error = "dbus-daemon printed no address: " + QString::fromLocal8Bit(bus.readAllStandardError());
      return QString();
    }
    line += bus.readAllStandardOutput();
  }
  return QString::fromUtf8(line.left(line.indexOf('\n')).trimmed());
}

}  // namespace ChildProcesses
