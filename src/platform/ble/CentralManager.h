#pragma once

#include <QBluetoothUuid>
#include <QList>
#include <QObject>
#include <QHash>
#include <QString>
#include <QVariantMap>

namespace platform {

class Peripheral;

// The central role of Bluetooth LE: scans for advertising devices, connects and disconnects
// them. Several centrals may exist at once, each independent (its own scan, its own peripheral
// objects). Every event is delivered on the main thread through the signals below. As on the
// phone platform, commands are carried out only in the powered-on state; a scan or a connect
// asked for in any other state is ignored.
class CentralManager : public QObject {
  Q_OBJECT
public:
  // The platform's numbering, stored by the app under "currentBLEstate".
  enum State {
    Unknown = 0,
    Resetting = 1,
    Unsupported = 2,
    Unauthorized = 3,
    PoweredOff = 4,
    PoweredOn = 5,
  };

  // Advertisement keys of didDiscoverPeripheral.
  static constexpr const char* kAdvLocalName = "localName";          // QString
  static constexpr const char* kAdvServiceUuids = "serviceUuids";    // QStringList

  // Makes the central of the configured backend ("ble.backend": "bluez" for real devices
  // through QtBluetooth, "simulated" for the in-process devices; default "bluez"). It starts in
  // the unknown state and reports its real state shortly after, through didUpdateState.
  static CentralManager* create(QObject* parent);
  static QString configuredBackend();

  int state() const { return m_state; }
  bool isScanning() const { return m_scanning; }

  // Scans for devices advertising any of these services (every device when the list is
  // empty); each device is reported once per scan.
  virtual void scanForPeripherals(const QList<QBluetoothUuid>& serviceUuids) = 0;
  virtual void stopScan() = 0;
  // Connects; no time-out watches the attempt (it waits until the device is in reach).
  virtual void connectPeripheral(Peripheral* peripheral) = 0;
  // Ends a connection or a pending attempt; a connected peripheral reports
  // didDisconnectPeripheral with no error.
  virtual void cancelPeripheralConnection(Peripheral* peripheral) = 0;

signals:
  void didUpdateState(int state);
  void didDiscoverPeripheral(platform::Peripheral* peripheral, const QVariantMap& advertisementData,
                             int rssi);
  void didConnectPeripheral(platform::Peripheral* peripheral);
  void didFailToConnectPeripheral(platform::Peripheral* peripheral, const QString& error);
  void didDisconnectPeripheral(platform::Peripheral* peripheral, const QString& error);

protected:
  explicit CentralManager(QObject* parent) : QObject(parent) {}
  void setState(int state) { m_state = state; }
  void setScanning(bool on) { m_scanning = on; }

  // Takes a new scan's service filter and forgets what the last scan reported; false (and
  // nothing changed) when Bluetooth is not powered on.
  bool beginScan(const QList<QBluetoothUuid>& serviceUuids);
  // Whether a device advertising these services passes the scan's filter.
  bool advertisesScannedService(const QList<QBluetoothUuid>& advertised) const;
  // Whether this scan has offered the device already: under a name, or nameless while `name`
  // (what it is called now) is still null. A name that arrives later (in the scan response)
  // gets the device offered once more.
  bool wasReported(const QString& identifier, const QString& name) const;
  // Reports a device found by this scan (once per scan, and once more when its name arrives).
  void reportDiscovery(Peripheral* peripheral, const QList<QBluetoothUuid>& advertised, int rssi);

private:
  int m_state = Unknown;
  bool m_scanning = false;
  QList<QBluetoothUuid> m_filter;
  QHash<QString, bool> m_reported;  // identifier → offered under a name
};

}  // namespace platform
