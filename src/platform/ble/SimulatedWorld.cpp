/*
 * Builds the one simulated Bluetooth world on first use and keeps its devices, its central state
 * and an optional trace file. The constructor reads the central state and the device list from
 * configuration and creates one device for each accepted entry. Devices enter only through adopt,
 * which first removes any device with the same id, relays the new device's becameAvailable and
 * announces it at once. removeDevice drops a device's connections before deleting it later. trace
 * appends one flushed line per frame, hiding a secret payload entirely and masking bytes of
 * matching frames after the third.
 */
#include "platform/ble/SimulatedWorld.h"

#include "platform/ble/SimulatedDevice.h"
#include "platform/foundation/Config.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Scheduler.h"

namespace platform {

// Built on the first call and never deleted, so every reference handed out stays valid until the
// process ends; that first call is also when configuration is read.
SimulatedWorld& SimulatedWorld::instance() {
  static SimulatedWorld* world = new SimulatedWorld;  // lives for the process, like the radio
  return *world;
}

SimulatedWorld::SimulatedWorld() {
  // A missing, non-numeric or out-of-range setting ends up as 5 through parseCentralState.
  m_centralState = parseCentralState(Config::value("ble.sim.state", "5"));
  const QString devices = Config::value("ble.sim.devices", QString("orbix:%1,tesma:%2").arg(kDefaultOrbixId, kDefaultTesmaId));
  // parseDeviceList has already dropped unknown kinds, so the final else branch is reached only by
  // "nameless" entries, which advertise a null name.
  for (const DeviceEntry& entry : parseDeviceList(devices)) {
    if (entry.kind == "orbix") {
      addOrbix(entry.id);
    } else if (entry.kind == "tesma") {
      addTesma(entry.id);
    } else if (entry.kind == "orbix02") {
      addOrbix02(entry.id);
    } else if (entry.kind == "hmsoft") {
      addDevice(entry.id, "HMSoft");
    } else {
      addDevice(entry.id, QString());
    }
  }
  // An empty setting leaves tracing off; a path that cannot be opened is only logged.
  const QString trace = Config::value("ble.trace", QString());
  if (!trace.isEmpty()) setTracePath(trace);
}

int SimulatedWorld::parseCentralState(const QString& text) {
  bool ok = false;
  const int state = text.toInt(&ok);
  // For example "3" gives 3, while "7", "-1" and "abc" all give 5.
  return ok && state >= 0 && state <= 5 ? state : 5;
}

QList<SimulatedWorld::DeviceEntry> SimulatedWorld::parseDeviceList(const QString& list) {
  QList<DeviceEntry> out;
  // SkipEmptyParts ignores gaps such as ",,". section(':', 1) keeps everything after the first
  // colon, so "hmsoft:a:b" has the id "a:b". The kind is lowercased but the id keeps its case.
  for (const QString& entry : list.split(',', Qt::SkipEmptyParts)) {
    const QString kind = entry.section(':', 0, 0).trimmed().toLower();
    const QString id = entry.section(':', 1).trimmed();
    // Checked before the id test, so a bare "none" is skipped without a warning.
    if (kind == "none") continue;
    if (id.isEmpty()) {
      qCWarning(lcBle).noquote() << QString("simulated device \"%1\" has no id, skipped").arg(entry);
    } else if (kind == "orbix" || kind == "tesma" || kind == "orbix02" || kind == "hmsoft" || kind == "nameless") {
      out.append({kind, id});
    } else {
      qCWarning(lcBle).noquote() << QString("simulated device kind \"%1\" unknown, skipped").arg(kind);
    }
  }
  return out;
}

SimulatedDevice* SimulatedWorld::adopt(SimulatedDevice* device) {
  // Removing first keeps ids unique: a second entry with an existing id disconnects and replaces
  // the earlier device.
  removeDevice(device->id());
  m_devices.append(device);
  connect(device, &SimulatedDevice::becameAvailable, this, &SimulatedWorld::deviceAvailable);
  emit deviceAvailable(device);
  return device;
}

SimulatedDevice* SimulatedWorld::addOrbix(const QString& id) {
  // left(12) takes the whole id when it is shorter; addOrbix02 creates the same Kind and differs
  // only in the advertised prefix.
  return adopt(new SimulatedDevice(SimulatedDevice::Kind::Orbix, id, "Orbix-" + id.left(12), this));
}

SimulatedDevice* SimulatedWorld::addTesma(const QString& id) {
  return adopt(new SimulatedDevice(SimulatedDevice::Kind::Tesma, id, "Qk508r-" + id.left(8), this));
}

SimulatedDevice* SimulatedWorld::addOrbix02(const QString& id) {
  return adopt(new SimulatedDevice(SimulatedDevice::Kind::Orbix, id, "Orbix02-" + id.left(12), this));
}

SimulatedDevice* SimulatedWorld::addDevice(const QString& id, const QString& name) {
  return adopt(new SimulatedDevice(SimulatedDevice::Kind::Other, id, name, this));
}

SimulatedDevice* SimulatedWorld::device(const QString& id) const {
  for (SimulatedDevice* d : m_devices) {
    if (d->id() == id) return d;
  }
  return nullptr;
}

void SimulatedWorld::removeDevice(const QString& id) {
  SimulatedDevice* d = device(id);
  if (!d) return;
  // Dropping comes before removal, and deleteLater defers the actual delete to the event loop, so
  // callers further up the current call chain still hold a valid pointer.
  d->drop(QStringLiteral("The specified device has disconnected from us."));
  m_devices.removeAll(d);
  d->deleteLater();
}

void SimulatedWorld::clear() {
  // Iterates over a copy because removeDevice changes m_devices.
  const auto all = m_devices;
  for (SimulatedDevice* d : all) removeDevice(d->id());
}

void SimulatedWorld::setCentralState(int state) {
  // Repeating the current value emits nothing; the value itself is not range-checked here.
  if (state == m_centralState) return;
  m_centralState = state;
  emit centralStateChanged(state);
}

void SimulatedWorld::setTracePath(const QString& path) {
  // The old file is closed even when the new path is empty, which turns tracing off.
  if (m_trace.isOpen()) m_trace.close();
  m_trace.setFileName(path);
  if (path.isEmpty()) return;
  // Append keeps lines from earlier runs in the same file.
  if (!m_trace.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text)) {
    qCWarning(lcBle).noquote() << QString("cannot open the Bluetooth trace file %1: %2").arg(path, m_trace.errorString());
  }
}

void SimulatedWorld::trace(const SimulatedDevice* device, const char* direction, const QByteArray& bytes, bool delivered,
                           bool secret) {
  if (!m_trace.isOpen()) return;
  // A secret payload shows only its size; for example 20 bytes become "<20 bytes of network
  // details hidden>".
  QByteArray hex = secret ? "<" + QByteArray::number(bytes.size()) + " bytes of network details hidden>"
                          : bytes.toHex(' ').toUpper();
  // Turn-on frames carry the access code; the trace shows where it was, never what it is.
  if (!secret && bytes.size() >= 3 && quint8(bytes[0]) == 0xF1 && quint8(bytes[2]) == 0x3F) {
    QList<QByteArray> parts = hex.split(' ');
    for (int i = 3; i < parts.size(); ++i) parts[i] = "**";
    hex = parts.join(' ');
  }
  QByteArray line = QByteArray::number(Scheduler::instance().nowMs()) + ' ' + device->id().toUtf8() + ' ' +
                    direction + ' ' + hex;
  if (!delivered) line += " (not delivered: notifications off)";
  line += '\n';
  m_trace.write(line);
  // Flushing after each line keeps the file complete up to the last frame if the process stops
  // abruptly.
  m_trace.flush();
}

}  // namespace platform
