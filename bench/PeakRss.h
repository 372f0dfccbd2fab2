#pragma once

#include <QByteArray>
#include <QFile>
#include <QtGlobal>

// The process's peak resident memory so far, in KB (0 where /proc is unreadable).
inline qint64 peakRssKb() {
  QFile status("/proc/self/status");
  if (!status.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').value(0).toLongLong();
  return 0;
}
