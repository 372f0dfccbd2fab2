#pragma once

#include <QByteArray>
#include <QDBusConnection>
#include <QList>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QVariantMap>

#include <memory>

// The BlueZ stand-in (tools/bluez-standin) on a private system-type bus of its own, for running
// the QtBluetooth backend here: starting it points this process's system bus
// (DBUS_SYSTEM_BUS_ADDRESS) at the private bus and makes QtBluetooth speak BlueZ's D-Bus API
// (BLUETOOTH_FORCE_DBUS_LE_VERSION); the destructor stops both processes and takes both away.
// Tests script the lights through the calls below.
class BluezStandIn {
public:
  struct Options {
    QString lights = "none";  // "orbix:<id>,tesma:<id>" as the stand-in's "lights" parameter
    bool adapter = true;
    bool powered = true;
    QString tracePath;
    bool bluetoothd = true;  // false: the bus only, as before bluetoothd is up (startBluetoothd)
  };
  struct LightOptions {
    bool remembered = false;   // BlueZ knows it from before (exported with no RSSI)
    bool advertising = true;   // switched on and in reach
    bool lateName = false;     // its name comes in the scan response, after the first sighting
  };

  BluezStandIn() = default;
  ~BluezStandIn();
  BluezStandIn(const BluezStandIn&) = delete;
  BluezStandIn& operator=(const BluezStandIn&) = delete;

  // Starts the bus and the stand-in and waits (bounded) until it answers; false with error().
  bool start(const Options& options);
  bool start() { return start(Options()); }
  // Starts the stand-in on a bus started without it.
  bool startBluetoothd();
  void stop();
  QString error() const { return m_error; }
  QString busAddress() const { return m_address; }

  // Returns the light's Bluetooth address.
  QString addLight(const QString& kind, const QString& id, const LightOptions& options);
  QString addLight(const QString& kind, const QString& id) { return addLight(kind, id, LightOptions()); }
  void setAdvertising(const QString& id, bool on);
  void setConnectBehaviour(const QString& id, const QString& behaviour);  // accept, fail, hang
  void drop(const QString& id);
  void notify(const QString& id, const QByteArray& value);
  QList<QByteArray> receivedFrames(const QString& id);
  // address, connected, unlocked, notifying, mode, intensity.
  QVariantMap lightState(const QString& id);
  void setPowered(bool on);
  void addAdapter();
  void removeAdapter();
  void setRefusing(bool on);
  void setTiming(const QString& key, int ms);

private:
  bool launchStandIn();
  QVariant call(const QString& method, const QVariantList& args = {});

  QTemporaryDir m_dir;
  QString m_error;
  QString m_address;
  QString m_connectionName;
  Options m_options;
  std::unique_ptr<QProcess> m_bus;
  std::unique_ptr<QProcess> m_standIn;
};
