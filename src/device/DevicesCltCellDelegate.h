#pragma once

#include <QString>

// What a device card asks of the device page. Every operation may be left as it is here
// (nothing happens).
class DevicesCltCellDelegate {
public:
  virtual ~DevicesCltCellDelegate() = default;

  // The user confirmed the delete of the device with this serial (the card's index comes too).
  virtual void deleteDeviceByIndex(qint64 index, const QString& andName) { Q_UNUSED(index); Q_UNUSED(andName); }
  // A rename passed the checks; `flag` is the registry's result.
  virtual void updateDeviceNameByUserFlag(bool flag) { Q_UNUSED(flag); }
  // The WiFi row of the mirror with this serial was tapped.
  virtual void jumpToConnectWifiVithSerial(const QString& serial) { Q_UNUSED(serial); }
  // A connection was reported.
  virtual void reconnectExistDeviceToRefresh() {}
  // A connect time-out was reported.
  virtual void showDisableConnectReasonWhenReconnect() {}
};
