#pragma once

#include <QBluetoothUuid>
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

namespace platform {

class SimulatedPeripheral;
class SimulatedWorld;

// One simulated lighting device (or any other advertiser) of the in-process Bluetooth world:
// what it advertises, its GATT layout, how it answers connections, and, for ORBIX and TESMA
// devices, the firmware side of the command protocol (access-code check, status reply, light
// change with acknowledgement) with the light state it keeps. Tests script it and read every
// frame it received; SimulatedWorld owns it.
class SimulatedDevice : public QObject {
  Q_OBJECT
public:
  enum class Kind { Orbix, Tesma, Other };
  enum class ConnectBehaviour { Accept, Fail, Hang };
  // What a device answers to a turn-on with the wrong access code.
  enum class WrongCodeAnswer { Refuse, Silent };

  struct Frame {
    QBluetoothUuid characteristic;
    QByteArray bytes;
    qint64 atMs = 0;      // scheduler time
    bool delivered = true;  // sent frames only: false when no central had notifications on
  };
  struct ServiceLayout {
    QBluetoothUuid uuid;
    QList<QBluetoothUuid> characteristics;
  };
  struct Status {
    int batteryLevel = 85;
    int productType = 3;
    int typeVersion = 12;
    int ledMode = 1;
    int ledIntensity = 100;
  };

  // The code the devices leave the factory with (5 bytes).
  static QByteArray factoryAccessCode();
  static QBluetoothUuid uuid16(quint16 value) { return QBluetoothUuid(value); }

  SimulatedDevice(Kind kind, const QString& id, const QString& name, SimulatedWorld* world);
  ~SimulatedDevice() override;

  QString id() const { return m_id; }
  Kind kind() const { return m_kind; }
  QString name() const { return m_name; }
  void setName(const QString& name) { m_name = name; }  // null = a nameless advertiser
  int rssi() const { return m_rssi; }
  void setRssi(int rssi) { m_rssi = rssi; }

  // In reach of the app's centrals. Leaving reach drops a connection; coming back makes the
  // device advertise again (and completes a pending connect).
  bool isInRange() const { return m_inRange; }
  void setInRange(bool inRange);

  QList<QBluetoothUuid> advertisedServices() const { return m_advertised; }
  void setAdvertisedServices(const QList<QBluetoothUuid>& services) { m_advertised = services; }

  // GATT layout, services in the order discovery reports them.
  QList<ServiceLayout> gatt() const { return m_gatt; }
  void setGatt(const QList<ServiceLayout>& gatt) { m_gatt = gatt; }
  // Adds one more characteristic to a service (the service is added when missing).
  void addCharacteristic(quint16 service, quint16 characteristic);

  // Faults.
  ConnectBehaviour connectBehaviour() const { return m_connectBehaviour; }
  void setConnectBehaviour(ConnectBehaviour b) { m_connectBehaviour = b; }
  // The next n service discoveries answer with an error.
  void setServiceDiscoveryErrors(int n) { m_serviceDiscoveryErrors = n; }
  int serviceDiscoveryErrors() const { return m_serviceDiscoveryErrors; }
  bool takeServiceDiscoveryError();
  // Characteristic discovery of this service answers with an error.
  void setCharacteristicDiscoveryError(quint16 service, bool failing);
  bool characteristicDiscoveryFails(const QBluetoothUuid& service) const;

  // Timing (scheduler milliseconds): every answer of the radio takes latencyMs; a scanning
  // central hears the advertisement advertisingDelayMs after its scan starts.
  int latencyMs() const { return m_latencyMs; }
  void setLatencyMs(int ms) { m_latencyMs = ms; }
  int advertisingDelayMs() const { return m_advertisingDelayMs; }
  void setAdvertisingDelayMs(int ms) { m_advertisingDelayMs = ms; }
  // The name comes in the scan response, scanResponseDelayMs after an advertisement without it.
  bool nameInScanResponse() const { return m_nameInScanResponse; }
  void setNameInScanResponse(bool on) { m_nameInScanResponse = on; }
  int scanResponseDelayMs() const { return m_scanResponseDelayMs; }

  // Firmware state.
  QByteArray accessCode() const { return m_accessCode; }
  void setAccessCode(const QByteArray& code) { m_accessCode = code; }
  WrongCodeAnswer wrongCodeAnswer() const { return m_wrongCodeAnswer; }
  void setWrongCodeAnswer(WrongCodeAnswer a) { m_wrongCodeAnswer = a; }
  bool isUnlocked() const { return m_unlocked; }
  Status status() const { return m_status; }
  void setStatus(const Status& status) { m_status = status; }
  // The twelve channel bytes of the last light change (zeros before the first).
  QByteArray channels() const { return m_channels; }
  // Replaces the answer to the command with this sub-command (0x3F turn-on, 0x2F status
  // request, 0x1F light change) with these exact bytes; an empty array makes the device stay
  // silent. The device still acts on the command (unlocks, changes its light).
  void setReplyOverride(quint8 subCommand, const QByteArray& reply) { m_overrides.insert(subCommand, reply); }
  void clearReplyOverrides() { m_overrides.clear(); }

  // Sends a value now, as the device would (FFE4 by default), with an optional error that the
  // central reports with it. Reaches every connected central that has notifications on.
  void notify(const QByteArray& value, const QString& error = QString(), quint16 characteristic = 0xFFE4);
  // The device ends every connection (out of power, reset...).
  void drop(const QString& error = QStringLiteral("The connection has timed out unexpectedly."));
  bool isConnected() const { return !m_links.isEmpty(); }

  // Every frame written to the device, in order (bytes only, or with time and characteristic).
  QList<QByteArray> receivedFrames() const;
  QList<Frame> receivedLog() const { return m_received; }
  // Every value the device sent.
  QList<QByteArray> sentFrames() const;
  QList<Frame> sentLog() const { return m_sent; }
  void clearFrames();

  // Radio side, used by the simulated peripherals.
  void attach(SimulatedPeripheral* link);
  void detach(SimulatedPeripheral* link);
  void receiveWrite(const QBluetoothUuid& characteristic, const QByteArray& data);
  QByteArray valueOf(const QBluetoothUuid& characteristic) const { return m_values.value(characteristic); }

signals:
  void frameReceived(const QByteArray& bytes);
  void frameSent(const QByteArray& bytes);
  // The device started advertising again (came into range, or its connection ended).
  void becameAvailable(platform::SimulatedDevice* device);

private:
  void handleCommand(const QByteArray& data);
  void answer(quint8 subCommand, const QByteArray& normal);
  void send(const QBluetoothUuid& characteristic, const QByteArray& value, const QString& error);

  SimulatedWorld* m_world;
  Kind m_kind;
  QString m_id;
  QString m_name;
  int m_rssi = -55;
  bool m_inRange = true;
  QList<QBluetoothUuid> m_advertised;
  QList<ServiceLayout> m_gatt;
  ConnectBehaviour m_connectBehaviour = ConnectBehaviour::Accept;
  int m_serviceDiscoveryErrors = 0;
  QSet<QBluetoothUuid> m_failingCharacteristicDiscovery;
  int m_latencyMs = 15;
  int m_advertisingDelayMs = 100;
  bool m_nameInScanResponse = false;
  int m_scanResponseDelayMs = 250;
  QByteArray m_accessCode;
  WrongCodeAnswer m_wrongCodeAnswer = WrongCodeAnswer::Refuse;
  bool m_unlocked = false;
  Status m_status;
  QByteArray m_channels = QByteArray(12, '\0');
  QHash<quint8, QByteArray> m_overrides;
  bool m_afterWifiCommand = false;
  QHash<QBluetoothUuid, QByteArray> m_values;
  QList<QPointer<SimulatedPeripheral>> m_links;
  QList<Frame> m_received;
  QList<Frame> m_sent;
};

}  // namespace platform
