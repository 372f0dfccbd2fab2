#pragma once

#include <QObject>
#include <QString>

// The Bluetooth LE link to the current device (scan, connect, unlock, commands).
class CBCentralSignleton : public QObject {
  Q_OBJECT
public:
  static CBCentralSignleton& shareCentralManagerSignleton();

  void scanBLEDevice(const QString& deviceId);
  QString scanningFor() const { return m_scanId; }

private:
  CBCentralSignleton();
  QString m_scanId;
};
