/*
 * Owns the process's one CentralManager and turns its callbacks into notifications for the app. A
 * device is reached in steps: scanBLEDevice, then didDiscoverPeripheral, where a name match stops
 * the scan, then startConnectionPeripheral, then didConnectPeripheral, which starts service
 * discovery with bounded retries. After that, didDiscoverCharacteristicsForService queues the
 * unlock and the status request for the command service and enables notifications for the notify
 * service. Replies come back through didUpdateValueForCharacteristic, are parsed by DeviceReply
 * and posted. Outgoing commands pass through one FIFO queue, so a delayed request holds back
 * everything behind it. m_activePeripheral is shared by every write, read and reply check.
 */
#include "device/CBCentralSignleton.h"

#include "device/DeviceCommand.h"
#include "device/DeviceReply.h"
#include "device/GlobalDefine.h"
#include "platform/ble/CentralManager.h"
#include "platform/ble/GattCharacteristic.h"
#include "platform/ble/GattService.h"
#include "platform/ble/Peripheral.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"

using namespace platform;

namespace {
constexpr quint16 kServiceNotify = 0xFFE0;
constexpr quint16 kServiceCommand = 0xFFE5;
constexpr quint16 kServiceExtra = 0xFFF0;
}  // namespace

CBCentralSignleton& CBCentralSignleton::shareCentralManagerSignleton() {
  static CBCentralSignleton* link = new CBCentralSignleton;  // lives for the whole process
  return *link;
}

CBCentralSignleton::CBCentralSignleton() {
  // The three service numbers serve both as the scan filter and as the list asked for in service
  // discovery.
  setCentralManager(CentralManager::create(this));
  m_serviceUUIDArray = {GlobalDefine::uuidFromNumber(kServiceNotify), GlobalDefine::uuidFromNumber(kServiceCommand),
                        GlobalDefine::uuidFromNumber(kServiceExtra)};
}

void CBCentralSignleton::setCentralManager(CentralManager* manager) {
  // Swapping managers first drops every connection from the old one, so its callbacks stop
  // reaching this link.
  if (m_centralManager) QObject::disconnect(m_centralManager, nullptr, this, nullptr);
  m_centralManager = manager;
  if (!manager) return;
  connect(manager, &CentralManager::didUpdateState, this, &CBCentralSignleton::centralManagerDidUpdateState);
  connect(manager, &CentralManager::didDiscoverPeripheral, this, &CBCentralSignleton::didDiscoverPeripheral);
  connect(manager, &CentralManager::didConnectPeripheral, this, &CBCentralSignleton::didConnectPeripheral);
  connect(manager, &CentralManager::didFailToConnectPeripheral, this, &CBCentralSignleton::didFailToConnectPeripheral);
  connect(manager, &CentralManager::didDisconnectPeripheral, this, &CBCentralSignleton::didDisconnectPeripheral);
}

// --- Scan and connection -------------------------------------------------------------------

void CBCentralSignleton::scanBLEDevice(const QString& deviceId) {
  m_serialNum = deviceId;
  qCDebug(lcBle).noquote() << QString("DeviceSerialNum:%1").arg(deviceId);
  // The id is stored before this early return so that didDiscoverPeripheral matches against the
  // newest id.
  if (m_isScaning) return;  // the running scan looks for the new id; its timer keeps counting
  startTimer();
  m_isScaning = true;
  m_centralManager->scanForPeripherals(m_serviceUUIDArray);
}

void CBCentralSignleton::stopScan() {
  // The flag is cleared first, so discoveries reported after this point are ignored.
  m_isScaning = false;
  m_centralManager->stopScan();
  stopTimer(m_connectTimer);
  qCDebug(lcBle).noquote() << "停止搜索设备";
}

void CBCentralSignleton::disconnect() {
  // Does nothing without an active peripheral. The pointer stays set after cancelling; the drop is
  // reported through didDisconnectPeripheral.
  if (m_activePeripheral) m_centralManager->cancelPeripheralConnection(m_activePeripheral);
}

void CBCentralSignleton::startTimer() {
  // Cancels any earlier timer, so only one connect timeout runs.
  stopTimer(m_connectTimer);
  m_connectTimer = Scheduler::instance().after(kConnectTimeoutMs, [this] { connectTimeOut(); }, this);
}

// Cancels whatever timer it is given, but zeroes m_connectTimer only when that timer is the one
// passed; 0 means no timer.
void CBCentralSignleton::stopTimer(Scheduler::TimerId timer) {
  if (!timer) return;
  Scheduler::instance().cancel(timer);
  if (timer == m_connectTimer) m_connectTimer = 0;
}

void CBCentralSignleton::connectTimeOut() {
  // The timer has already fired, so its id is cleared before stopScan; stopTimer then skips
  // cancelling a spent id.
  m_connectTimer = 0;
  stopScan();
  NotificationCenter::defaultCenter().post("connectTimeOut");
}

bool CBCentralSignleton::advertisedNameMatches(const QString& name, const QString& deviceId) {
  // Example with id "ABCDEFGH1234": "Qk508r-ABCDEFGH" and "Orbix-ABCDEFGH1234" match. A
  // 10-character id can match only the first form.
  if (name.isEmpty()) return false;
  if (deviceId.size() >= 8 && name == "Qk508r-" + deviceId.left(8)) return true;
  if (deviceId.size() >= 12 && name == "Orbix-" + deviceId.left(12)) return true;
  return false;
}

void CBCentralSignleton::didDiscoverPeripheral(Peripheral* peripheral, const QVariantMap&, int) {
  if (!m_isScaning || !peripheral) return;
  if (!advertisedNameMatches(peripheral->name(), m_serialNum)) return;
  // The first matching peripheral wins; stopping the scan also cancels the connect timeout.
  stopScan();
  startConnectionPeripheral(peripheral);
}

void CBCentralSignleton::startConnectionPeripheral(Peripheral* peripheral) {
  // Set before the connection completes, so replies and queued commands target this peripheral
  // from now on.
  m_activePeripheral = peripheral;
  // Become its delegate (once, however often it is matched).
  QObject::disconnect(peripheral, nullptr, this, nullptr);
  connect(peripheral, &Peripheral::didDiscoverServices, this,
          [this, peripheral](const QString& error) { didDiscoverServices(peripheral, error); });
  connect(peripheral, &Peripheral::didDiscoverCharacteristics, this,
          &CBCentralSignleton::didDiscoverCharacteristicsForService);
  connect(peripheral, &Peripheral::didUpdateValue, this, &CBCentralSignleton::didUpdateValueForCharacteristic);
  m_centralManager->connectPeripheral(peripheral);
}

void CBCentralSignleton::didConnectPeripheral(Peripheral* peripheral) {
  // Stops a scan that is still running when a connection arrives.
  if (m_isScaning) stopScan();
  // The retry count starts at zero for each connection.
  m_serviceDiscoveryRetries[peripheral] = 0;
  peripheral->discoverServices(m_serviceUUIDArray);
  // Posted as soon as discovery starts, before the unlock and the status request have been sent.
  NotificationCenter::defaultCenter().post("didConnectedPeripheral");
}

void CBCentralSignleton::didFailToConnectPeripheral(Peripheral*, const QString& error) {
  qCDebug(lcBle).noquote() << "FailToConnect" << error;
}

void CBCentralSignleton::didDisconnectPeripheral(Peripheral*, const QString& error) {
  qCDebug(lcBle).noquote() << "peripheral disconnected" << error;
  Scheduler::instance().after(kDisconnectNoticeMs, [this] { disconnectWait(); }, this);
}

void CBCentralSignleton::disconnectWait() {
  NotificationCenter::defaultCenter().post("didDisconnectedPeripheral");
}

void CBCentralSignleton::didDiscoverServices(Peripheral* peripheral, const QString& error) {
  // An empty error string means success.
  if (error.isEmpty()) {
    getAllCharacteristicsFromKeyfob(peripheral);
    return;
  }
  // Asked again, but not for ever: a device that keeps failing is left alone.
  int& retries = m_serviceDiscoveryRetries[peripheral];
  // With 5 allowed retries, a device gets 6 discovery attempts in all before it is left alone.
  if (retries >= kServiceDiscoveryRetries) {
    qCWarning(lcBle).noquote() << "service discovery keeps failing, giving up:" << error;
    return;
  }
  ++retries;
  peripheral->discoverServices(m_serviceUUIDArray);
}

void CBCentralSignleton::getAllCharacteristicsFromKeyfob(Peripheral* peripheral) {
  // Asks for characteristics of every service discovered, whatever its number.
  for (GattService* service : peripheral->services()) peripheral->discoverCharacteristics(service);
}

void CBCentralSignleton::didDiscoverCharacteristicsForService(GattService* service, const QString& error) {
  if (!error.isEmpty() || !service) return;
  const int count = int(service->characteristics().size());
  // Once per characteristic the service reports, as the devices have always been driven.
  for (int i = 0; i < count; ++i) {
    // Compares the numbers with plain equality. A command service reporting 2 characteristics
    // queues the unlock and the status request twice each.
    if (service->uuid() == GlobalDefine::uuidFromNumber(kServiceCommand)) {
      sendTurnOnCommand();
      sendReadLightStatusCommand();
    } else if (service->uuid() == GlobalDefine::uuidFromNumber(kServiceNotify)) {
      registerReciNotification();
    }
  }
}

void CBCentralSignleton::centralManagerDidUpdateState(int state) {
  // The raw state is stored under "currentBLEstate" and flushed so other parts of the app can read
  // it. It is not interpreted here.
  qCDebug(lcBle).noquote() << QString("current state:%1").arg(state);
  auto& defaults = UserDefaults::standard();
  defaults.setInteger("currentBLEstate", state);
  defaults.synchronize();
  m_connectStatus = state;
}

// --- Replies -------------------------------------------------------------------------------

void CBCentralSignleton::didUpdateValueForCharacteristic(GattCharacteristic* characteristic, const QString& error) {
  if (!characteristic || !characteristic->service()) return;
  // Only the device the link works with speaks for "the device"; a peripheral left connected
  // from an earlier match would otherwise pass its status off as the current device's.
  if (characteristic->service()->peripheral() != m_activePeripheral) return;
  // The parser receives the characteristic's 16-bit number, its current value, and whether an
  // error came with it.
  const DeviceReply reply =
      DeviceReply::parse(GlobalDefine::CBUUIDToInt(characteristic->uuid()), characteristic->value(), !error.isEmpty());
  if (reply.isEmpty()) return;
  NotificationCenter::defaultCenter().post(reply.notification(), reply.object());
  // Some replies ask for a new status, which goes through the queue with the 1 s wait.
  if (reply.requestsLightStatus()) sendReadLightStatusCommand();
}

// --- Commands ------------------------------------------------------------------------------

void CBCentralSignleton::sendTurnOnCommand() { sendCommand(DeviceCommand::turnOn(DeviceCommand::accessCode())); }

void CBCentralSignleton::sendReadLightStatusCommand() {
  sendCommand(DeviceCommand::readLightStatus(), kLightStatusWaitMs);
}

void CBCentralSignleton::sendChangeLightCommand(int mode, int led_intensity) {
  sendCommand(DeviceCommand::changeLight(mode, led_intensity));
}

void CBCentralSignleton::sendCommandDataWithString(const QString& text) {
  // A text that encodes to nothing is not written.
  const QByteArray bytes = DeviceCommand::text(text);
  if (bytes.isEmpty()) {
    qCDebug(lcBle) << "empty light code, nothing written";
    return;
  }
  sendCommand(bytes);
}

void CBCentralSignleton::sendCommandDataWithData(const QByteArray& data) {
  if (data.isEmpty()) return;
  sendCommand(data);
}

void CBCentralSignleton::sendData() { sendCommand(DeviceCommand::data()); }

void CBCentralSignleton::sendReadBatteryCommand() { sendCommand(DeviceCommand::readBattery()); }

void CBCentralSignleton::sendWifiConnectInfo(const QString& ssid, const QString& PASSWORD) {
  // Queued in this order: the select command goes out first, then the network details.
  sendCommand(DeviceCommand::wifiSelect());
  sendCommand(DeviceCommand::wifiInfo(ssid, PASSWORD));
}

void CBCentralSignleton::sendCommand(const QByteArray& bytes, qint64 waitMs) {
  // The queue runs straight away only when no wait is pending. Otherwise the command waits behind
  // the delayed one.
  m_commands.push_back({bytes, waitMs});
  if (!m_commandTimer) runCommandQueue();
}

void CBCentralSignleton::runCommandQueue() {
  // Writes queued commands until it reaches one with a wait. Example: with [unlock, status(1000),
  // battery], the unlock goes out now and a timer starts. After 1 s the status is written, then
  // the battery request.
  while (!m_commands.empty()) {
    PendingCommand& next = m_commands.front();
    if (next.waitMs > 0) {
      m_commandTimer = Scheduler::instance().after(next.waitMs, [this] {
        m_commandTimer = 0;
        m_commands.front().waitMs = 0;  // waited for: it goes out now, the rest after it
        runCommandQueue();
      }, this);
      return;
    }
    // Copied before pop_front, because `next` refers into the deque.
    const QByteArray bytes = next.bytes;
    m_commands.pop_front();
    // The target is m_activePeripheral at the moment of writing, not when the command was queued.
    // With no peripheral or no such characteristic, the command is dropped.
    writeValue(kServiceCommand, DeviceReply::kCommandCharacteristic, m_activePeripheral, bytes);
  }
}

// --- Write, read and notify paths ----------------------------------------------------------

GattService* CBCentralSignleton::findServiceFromUUID(const QBluetoothUuid& uuid, Peripheral* p) {
  if (!p) return nullptr;
  for (GattService* s : p->services()) {
    // Uses compareCBUUID and returns the first service that matches.
    if (GlobalDefine::compareCBUUID(s->uuid(), uuid)) return s;
  }
  return nullptr;
}

GattCharacteristic* CBCentralSignleton::findCharacteristicFromUUID(const QBluetoothUuid& uuid, GattService* service) {
  if (!service) return nullptr;
  for (GattCharacteristic* c : service->characteristics()) {
    if (GlobalDefine::compareCBUUID(c->uuid(), uuid)) return c;
  }
  return nullptr;
}

GattCharacteristic* CBCentralSignleton::characteristicFor(quint16 serviceUUID, quint16 characteristicUUID,
                                                          Peripheral* p) {
  GattService* service = findServiceFromUUID(GlobalDefine::uuidFromNumber(serviceUUID), p);
  return findCharacteristicFromUUID(GlobalDefine::uuidFromNumber(characteristicUUID), service);
}

void CBCentralSignleton::writeValue(quint16 serviceUUID, quint16 characteristicUUID, Peripheral* p,
                                    const QByteArray& data) {
  // A characteristic is only found on a non-null `p`, so `p` is valid whenever the write is
  // reached.
  if (GattCharacteristic* c = characteristicFor(serviceUUID, characteristicUUID, p))
    p->writeValue(data, c, Peripheral::WriteType::WithoutResponse);
}

void CBCentralSignleton::readValue(quint16 serviceUUID, quint16 characteristicUUID, Peripheral* p) {
  if (GattCharacteristic* c = characteristicFor(serviceUUID, characteristicUUID, p)) p->readValue(c);
}

void CBCentralSignleton::notification(quint16 serviceUUID, quint16 characteristicUUID, Peripheral* p, bool on) {
  if (GattCharacteristic* c = characteristicFor(serviceUUID, characteristicUUID, p)) p->setNotifyValue(on, c);
}

void CBCentralSignleton::registerReciNotification() {
  // Enabling notifications on the reply characteristic is what lets device replies arrive in
  // didUpdateValueForCharacteristic.
  notification(kServiceNotify, DeviceReply::kReplyCharacteristic, m_activePeripheral, true);
}

void CBCentralSignleton::registerSendNotification() {
  notification(kServiceCommand, DeviceReply::kCommandCharacteristic, m_activePeripheral, true);
}
