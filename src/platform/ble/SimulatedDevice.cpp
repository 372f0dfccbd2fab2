/*
 * Implements the firmware side of a simulated device. Writes enter through receiveWrite and are
 * logged and traced. For non-Other kinds, writes to the command characteristic go to
 * handleCommand, which updates the unlocked flag and light state and replies through answer.
 * Replies and notify() both end in send, which stores the last value per characteristic (read back
 * by valueOf) and offers it to each attached peripheral. Peripherals attach on connect and detach
 * on disconnect. The last detach locks the device again and, if it is in range, emits
 * becameAvailable.
 */
#include "platform/ble/SimulatedDevice.h"

#include "platform/ble/SimulatedPeripheral.h"
#include "platform/ble/SimulatedWorld.h"
#include "platform/foundation/Scheduler.h"

namespace platform {

namespace {
constexpr quint16 kServiceNotify = 0xFFE0;
constexpr quint16 kCharNotify = 0xFFE4;
constexpr quint16 kServiceCommand = 0xFFE5;
constexpr quint16 kCharCommand = 0xFFE9;
constexpr quint16 kServiceSpare = 0xFFF0;
constexpr quint8 kCommandHead = 0xF1;
constexpr quint8 kReplyHead = 0xF2;
constexpr quint8 kTurnOn = 0x3F;
constexpr quint8 kStatus = 0x2F;
constexpr quint8 kChangeLight = 0x1F;

// Each int is cut to its low 8 bits, so replies can be written as int lists, including Status
// fields.
QByteArray bytes(std::initializer_list<int> values) {
  QByteArray out;
  for (int v : values) out.append(char(quint8(v)));
  return out;
}
}  // namespace

QByteArray SimulatedDevice::factoryAccessCode() { return bytes({0x3A, 0x7C, 0x51, 0xE9, 0x0D}); }

SimulatedDevice::SimulatedDevice(Kind kind, const QString& id, const QString& name, SimulatedWorld* world)
    : QObject(world), m_world(world), m_kind(kind), m_id(id), m_name(name),
      m_accessCode(factoryAccessCode()) {
  // An Other device starts with no advertised services and no GATT layout; tests set these through
  // the setters.
  if (kind != Kind::Other) {
    m_advertised = {uuid16(kServiceNotify), uuid16(kServiceCommand), uuid16(kServiceSpare)};
    m_gatt = {{uuid16(kServiceNotify), {uuid16(kCharNotify)}},
              {uuid16(kServiceCommand), {uuid16(kCharCommand)}},
              {uuid16(kServiceSpare), {uuid16(0xFFF1)}}};
  }
  // TESMA devices override the Status defaults of 85 and 3 with 100 and 2.
  if (kind == Kind::Tesma) {
    m_status.batteryLevel = 100;
    m_status.productType = 2;
  }
}

SimulatedDevice::~SimulatedDevice() = default;

void SimulatedDevice::setInRange(bool inRange) {
  if (m_inRange == inRange) return;
  m_inRange = inRange;
  // Leaving range drops every link with a timeout error, and coming back emits becameAvailable.
  // Setting the same value again does neither.
  if (!inRange) {
    drop(QStringLiteral("The connection has timed out unexpectedly."));
  } else {
    emit becameAvailable(this);
  }
}

void SimulatedDevice::addCharacteristic(quint16 service, quint16 characteristic) {
  // Adds to the first service with that uuid; otherwise a new service is appended last in
  // discovery order.
  for (ServiceLayout& s : m_gatt) {
    if (s.uuid == uuid16(service)) {
      s.characteristics.append(uuid16(characteristic));
      return;
    }
  }
  m_gatt.append({uuid16(service), {uuid16(characteristic)}});
}

bool SimulatedDevice::takeServiceDiscoveryError() {
  // Each call uses up one scripted failure, so setServiceDiscoveryErrors(2) fails exactly the next
  // two discoveries.
  if (m_serviceDiscoveryErrors <= 0) return false;
  --m_serviceDiscoveryErrors;
  return true;
}

void SimulatedDevice::setCharacteristicDiscoveryError(quint16 service, bool failing) {
  if (failing) {
    m_failingCharacteristicDiscovery.insert(uuid16(service));
  } else {
    m_failingCharacteristicDiscovery.remove(uuid16(service));
  }
}

bool SimulatedDevice::characteristicDiscoveryFails(const QBluetoothUuid& service) const {
  return m_failingCharacteristicDiscovery.contains(service);
}

void SimulatedDevice::attach(SimulatedPeripheral* link) {
  if (!m_links.contains(link)) m_links.append(link);
}

void SimulatedDevice::detach(SimulatedPeripheral* link) {
  m_links.removeAll(link);
  // Also purges null pointers left by destroyed peripherals, so the empty check below sees only
  // live links.
  m_links.removeAll(nullptr);
  if (m_links.isEmpty()) {
    m_unlocked = false;  // the firmware locks again when its last link goes
    if (m_inRange) emit becameAvailable(this);
  }
}

void SimulatedDevice::drop(const QString& error) {
  // Works on a copy because dropConnection detaches the link, which edits m_links during the loop.
  const auto links = m_links;
  for (const QPointer<SimulatedPeripheral>& link : links) {
    if (link) link->dropConnection(error);
  }
}

void SimulatedDevice::receiveWrite(const QBluetoothUuid& characteristic, const QByteArray& data) {
  // Every write is logged, whatever its characteristic or kind.
  m_received.append({characteristic, data, Scheduler::instance().nowMs(), true});
  // The write after a lone 5F carries the network name and password.
  const bool networkDetails = m_afterWifiCommand;
  m_afterWifiCommand = data.size() == 1 && quint8(data[0]) == 0x5F;
  m_world->trace(this, "received", data, true, networkDetails);
  emit frameReceived(data);
  if (m_kind != Kind::Other && characteristic == uuid16(kCharCommand)) handleCommand(data);
}

void SimulatedDevice::handleCommand(const QByteArray& data) {
  // Layout: head byte, length byte (frame size minus 2), sub-command, payload. A status request is
  // 3 bytes with length 1, and a light change is 17 bytes with length 0x0F (15).
  if (data.size() < 3 || quint8(data[0]) != kCommandHead) return;  // raw light codes: kept, not answered
  const quint8 sub = quint8(data[2]);
  switch (sub) {
    case kTurnOn: {
      // Bytes 3 to 7 must equal the stored access code. A wrong code gets result 0 under Refuse,
      // or an empty reply under Silent, which answer drops unless an override is set.
      const bool right = data.size() == 8 && quint8(data[1]) == 6 && data.mid(3, 5) == m_accessCode;
      if (right) {
        m_unlocked = true;
        answer(sub, bytes({kReplyHead, 0x02, kTurnOn, 0x01}));
      } else if (m_wrongCodeAnswer == WrongCodeAnswer::Refuse) {
        answer(sub, bytes({kReplyHead, 0x02, kTurnOn, 0x00}));
      } else {
        answer(sub, QByteArray());
      }
      break;
    }
    case kStatus:
      // Status and light changes are ignored without a reply until a correct turn-on has unlocked
      // the device.
      if (!m_unlocked || data.size() != 3 || quint8(data[1]) != 1) return;
      answer(sub, bytes({kReplyHead, 0x06, kStatus, m_status.batteryLevel, m_status.productType,
                         m_status.typeVersion, m_status.ledMode, m_status.ledIntensity}));
      break;
    case kChangeLight:
      if (!m_unlocked || data.size() != 17 || quint8(data[1]) != 0x0F) return;
      // Bytes 3 to 14 are the twelve channels, byte 15 the mode and byte 16 the intensity; the
      // acknowledgement echoes mode and intensity.
      m_channels = data.mid(3, 12);
      m_status.ledMode = quint8(data[15]);
      m_status.ledIntensity = quint8(data[16]);
      answer(sub, bytes({kReplyHead, 0x02, kChangeLight, 0x01, m_status.ledMode, m_status.ledIntensity}));
      break;
    default:
      break;
  }
}

void SimulatedDevice::answer(quint8 subCommand, const QByteArray& normal) {
  // An override wins even when it is empty, which makes the device silent. The state change above
  // has already happened.
  const QByteArray reply = m_overrides.contains(subCommand) ? m_overrides.value(subCommand) : normal;
  if (reply.isEmpty()) return;
  send(uuid16(kCharNotify), reply, QString());
}

void SimulatedDevice::notify(const QByteArray& value, const QString& error, quint16 characteristic) {
  send(uuid16(characteristic), value, error);
}

void SimulatedDevice::send(const QBluetoothUuid& characteristic, const QByteArray& value, const QString& error) {
  // The value is stored before delivery, so a later read returns it even if no link was
  // subscribed.
  m_values.insert(characteristic, value);
  bool delivered = false;
  const auto links = m_links;
  for (const QPointer<SimulatedPeripheral>& link : links) {
    // Every link is offered the frame. It counts as delivered if at least one subscribed link
    // accepted it.
    if (link && link->deliverNotification(characteristic, value, error)) delivered = true;
  }
  m_sent.append({characteristic, value, Scheduler::instance().nowMs(), delivered});
  m_world->trace(this, "sent", value, delivered);
  emit frameSent(value);
}

QList<QByteArray> SimulatedDevice::receivedFrames() const {
  QList<QByteArray> out;
  for (const Frame& f : m_received) out.append(f.bytes);
  return out;
}

QList<QByteArray> SimulatedDevice::sentFrames() const {
  QList<QByteArray> out;
  for (const Frame& f : m_sent) out.append(f.bytes);
  return out;
}

void SimulatedDevice::clearFrames() {
  m_received.clear();
  m_sent.clear();
}

}  // namespace platform
