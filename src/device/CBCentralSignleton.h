#pragma once

#include "platform/ble/Peripheral.h"
#include "platform/foundation/Scheduler.h"

#include <QBluetoothUuid>
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <deque>

namespace platform {
class CentralManager;
class GattCharacteristic;
class GattService;
}  // namespace platform

// The Bluetooth LE link to the current lighting device: scans for a device id, connects to
// the first peripheral whose advertised name belongs to it, discovers its services, unlocks it
// and asks for its status, and reports every event as a notification on the default centre:
// "didConnectedPeripheral", "didDisconnectedPeripheral" (1.0 s after a drop), "connectTimeOut"
// (5.0 s after a scan without a match), "TurnOnInfo" (a DeviceStatusInfo), "CodeSendStatus",
// "ChangeLedStatus", "BatLevel", "LedMode", "WifiStatus". It never reconnects on its own.
// Everything runs on the main thread.
class CBCentralSignleton : public QObject {
  Q_OBJECT
public:
  static constexpr qint64 kConnectTimeoutMs = 5000;
  static constexpr qint64 kDisconnectNoticeMs = 1000;
  static constexpr qint64 kLightStatusWaitMs = 1000;
  // Service discovery errors retried per connection before the link gives up on it.
  static constexpr int kServiceDiscoveryRetries = 5;

  static CBCentralSignleton& shareCentralManagerSignleton();

  // Scans for the device with this id (a serial less its last four characters). During a
  // running scan only the id is replaced; the running 5.0 s timer keeps counting.
  void scanBLEDevice(const QString& deviceId);
  void stopScan();
  // Cancels the connection of activePeripheral (if any).
  void disconnect();
  // The id of the last scanBLEDevice.
  QString scanningFor() const { return m_serialNum; }

  // True when the advertised name belongs to the id: "Qk508r-" + its first 8 characters or
  // "Orbix-" + its first 12, compared whole and case-sensitively. A form needs the id to have
  // at least that many characters; a shorter id never matches it.
  static bool advertisedNameMatches(const QString& name, const QString& deviceId);

  // Commands, written without response to FFE9 of FFE5 of activePeripheral; dropped silently
  // while no device is connected and discovered. The light-status request goes out 1 s after
  // it is asked for, and commands asked for meanwhile are written after it, in order.
  void sendTurnOnCommand();
  void sendReadLightStatusCommand();
  void sendChangeLightCommand(int mode, int led_intensity);
  void sendCommandDataWithString(const QString& text);
  void sendCommandDataWithData(const QByteArray& data);
  void sendData();
  void sendReadBatteryCommand();
  void sendWifiConnectInfo(const QString& ssid, const QString& PASSWORD);

  // The write, read and notify paths: find the service and the characteristic by their 16-bit
  // numbers on the peripheral; with either missing, nothing happens.
  void writeValue(quint16 serviceUUID, quint16 characteristicUUID, platform::Peripheral* p, const QByteArray& data);
  void readValue(quint16 serviceUUID, quint16 characteristicUUID, platform::Peripheral* p);
  void notification(quint16 serviceUUID, quint16 characteristicUUID, platform::Peripheral* p, bool on);
  void registerReciNotification();
  void registerSendNotification();
  static platform::GattService* findServiceFromUUID(const QBluetoothUuid& uuid, platform::Peripheral* p);
  static platform::GattCharacteristic* findCharacteristicFromUUID(const QBluetoothUuid& uuid,
                                                                 platform::GattService* service);

  // Properties.
  platform::CentralManager* centralManager() const { return m_centralManager; }
  void setCentralManager(platform::CentralManager* manager);
  platform::Peripheral* activePeripheral() const { return m_activePeripheral; }
  void setActivePeripheral(platform::Peripheral* peripheral) { m_activePeripheral = peripheral; }
  QList<QBluetoothUuid> serviceUUIDArray() const { return m_serviceUUIDArray; }
  bool isScaning() const { return m_isScaning; }
  void setIsScaning(bool scanning) { m_isScaning = scanning; }
  QString serialNum() const { return m_serialNum; }
  void setSerialNum(const QString& id) { m_serialNum = id; }
  qint64 connectStatus() const { return m_connectStatus; }
  void setConnectStatus(qint64 status) { m_connectStatus = status; }
  // The scheduler id of the running connect timer (0 when none).
  platform::Scheduler::TimerId connectTimer() const { return m_connectTimer; }
  void setConnectTimer(platform::Scheduler::TimerId timer) { m_connectTimer = timer; }
  double batteryValue() const { return m_batteryValue; }
  void setBatteryValue(double v) { m_batteryValue = v; }
  double temperatureValue() const { return m_temperatureValue; }
  void setTemperatureValue(double v) { m_temperatureValue = v; }

private:
  CBCentralSignleton();

  // Steps.
  void startTimer();
  void stopTimer(platform::Scheduler::TimerId timer);
  void connectTimeOut();
  void disconnectWait();
  void startConnectionPeripheral(platform::Peripheral* peripheral);
  void getAllCharacteristicsFromKeyfob(platform::Peripheral* peripheral);
  // The characteristic of that number in the service of that number on `p`, if both exist.
  static platform::GattCharacteristic* characteristicFor(quint16 serviceUUID, quint16 characteristicUUID,
                                                         platform::Peripheral* p);

  // Platform callbacks.
  void centralManagerDidUpdateState(int state);
  void didDiscoverPeripheral(platform::Peripheral* peripheral, const QVariantMap& advertisementData, int rssi);
  void didConnectPeripheral(platform::Peripheral* peripheral);
  void didFailToConnectPeripheral(platform::Peripheral* peripheral, const QString& error);
  void didDisconnectPeripheral(platform::Peripheral* peripheral, const QString& error);
  void didDiscoverServices(platform::Peripheral* peripheral, const QString& error);
  void didDiscoverCharacteristicsForService(platform::GattService* service, const QString& error);
  void didUpdateValueForCharacteristic(platform::GattCharacteristic* characteristic, const QString& error);

  // Command queue standing in for the blocking wait of the light-status request.
  void sendCommand(const QByteArray& bytes, qint64 waitMs = 0);
  void runCommandQueue();

  platform::CentralManager* m_centralManager = nullptr;
  QPointer<platform::Peripheral> m_activePeripheral;
  QList<QBluetoothUuid> m_serviceUUIDArray;
  bool m_isScaning = false;
  QString m_serialNum;
  qint64 m_connectStatus = 0;
  platform::Scheduler::TimerId m_connectTimer = 0;
  double m_batteryValue = 0;
  double m_temperatureValue = 0;
  QHash<platform::Peripheral*, int> m_serviceDiscoveryRetries;

  struct PendingCommand {
    QByteArray bytes;
    qint64 waitMs;
  };
  std::deque<PendingCommand> m_commands;
  platform::Scheduler::TimerId m_commandTimer = 0;
};
