#pragma once

#include <QFile>
#include <QList>
#include <QObject>
#include <QString>

namespace platform {

class SimulatedDevice;

// The in-process Bluetooth world of the simulated backend ("ble.backend" = "simulated"): the
// devices in it and the state of the phone's Bluetooth (what every simulated central reports).
//
// It starts with the devices of the configuration "ble.sim.devices" (default: one ORBIX with
// kDefaultOrbixId and one TESMA with kDefaultTesmaId; "none" for an empty world; entries are
// "orbix:<id>" or "tesma:<id>", comma-separated) and the central state "ble.sim.state"
// (default 5, powered on). Further entries: "orbix02:<id>" (an ORBIX advertising "Orbix02-" + the
// id), "hmsoft:<id>" (an advertiser named "HMSoft") and "nameless:<id>" (one with no name). With "ble.trace" set to a file path, every frame a device receives
// or sends is appended to that file as one line: "<ms> <device id> received|sent <hex bytes>".
// The access code inside a turn-on frame is written as "**" bytes, and the text that follows
// the WiFi command (network name and password) only as its length.
class SimulatedWorld : public QObject {
  Q_OBJECT
public:
  // Ids of the devices in range by default (12 characters each, as the product QR codes carry).
  static constexpr const char* kDefaultOrbixId = "A1B2C3D4E5F6";
  static constexpr const char* kDefaultTesmaId = "9F8E7D6C5B4A";

  static SimulatedWorld& instance();

  // One entry of a "ble.sim.devices" list.
  struct DeviceEntry {
    QString kind;  // "orbix", "tesma", "orbix02", "hmsoft" or "nameless"
    QString id;
  };
  // The devices a list names, in order; entries without an id or of an unknown kind are
  // logged and skipped, "none" names no device.
  static QList<DeviceEntry> parseDeviceList(const QString& list);
  // The central state a "ble.sim.state" text names; 5 (on) for anything but 0-5.
  static int parseCentralState(const QString& text);

  // An ORBIX selfie light advertising "Orbix-" + the first 12 characters of the id.
  SimulatedDevice* addOrbix(const QString& id);
  // A TESMA mirror advertising "Qk508r-" + the first 8 characters of the id.
  SimulatedDevice* addTesma(const QString& id);
  // An ORBIX selfie light advertising the version-code form "Orbix02-" + the first 12 characters.
  SimulatedDevice* addOrbix02(const QString& id);
  // Any other advertiser (no services, no protocol unless given), e.g. "HMSoft"; a null name
  // advertises none.
  SimulatedDevice* addDevice(const QString& id, const QString& name);
  SimulatedDevice* device(const QString& id) const;
  QList<SimulatedDevice*> devices() const { return m_devices; }
  // Takes a device out of the world (its connections drop first).
  void removeDevice(const QString& id);
  void clear();

  // The phone's Bluetooth state in the 0–5 numbering; every central reports a change.
  int centralState() const { return m_centralState; }
  void setCentralState(int state);
  void setPoweredOn(bool on) { setCentralState(on ? 5 : 4); }

  QString tracePath() const { return m_trace.fileName(); }
  void setTracePath(const QString& path);
  // Appends one trace line; `secret` hides every byte (network details).
  void trace(const SimulatedDevice* device, const char* direction, const QByteArray& bytes, bool delivered,
             bool secret = false);

signals:
  void centralStateChanged(int state);
  void deviceAvailable(platform::SimulatedDevice* device);

private:
  SimulatedWorld();
  SimulatedDevice* adopt(SimulatedDevice* device);

  QList<SimulatedDevice*> m_devices;
  int m_centralState = 5;
  QFile m_trace;
};

}  // namespace platform
