/*
 * Keeps the registry's connection flags, AppConfig's current serial and the shared Bluetooth link
 * in step through static helpers. Only markCurrentDevice, markCurrentDeviceIfAny,
 * currentDeviceDropped and renumber-free paths that call them post refreshLeftMenu; the other
 * writers leave menu reloads to their callers. Default names come from one format per product and
 * are renumbered in registry row order. The landing-page helpers search a navigation stack for
 * ConnectTesmaVC.
 */
#include "device/DeviceBook.h"

#include "app/AppConfig.h"
#include "device/CBCentralSignleton.h"
#include "device/ConnectTesmaVC.h"
#include "device/FMDBManager.h"
#include "platform/ble/Peripheral.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/NavigationController.h"

using namespace platform;

namespace {
const QString kOrbixFormat = QStringLiteral("我的ORBIX (设备%1)");
const QString kTesmaFormat = QStringLiteral("我的TESMA (设备%1)");
const QString kUnknownFormat = QStringLiteral("未设别产品 (设备%1)");
const QString kOrbixMark = QStringLiteral("我的ORBIX (设备");
const QString kTesmaMark = QStringLiteral("我的TESMA (设备");

CBCentralSignleton& link() { return CBCentralSignleton::shareCentralManagerSignleton(); }
QString currentSerial() { return AppConfig::shareInstance().getCurrentDeviceSerialNum(); }
void refreshMenu() { NotificationCenter::defaultCenter().post("refreshLeftMenu"); }
}  // namespace

// --- serials -----------------------------------------------------------------------------------

QString DeviceBook::deviceIdOf(const QString& serial) {
  // Drops the last four characters: a 12-character serial yields its first 8. A serial of four
  // characters or fewer yields an empty string, which callers treat as having no id.
  return serial.size() > 4 ? serial.left(serial.size() - 4) : QString();
}

QString DeviceBook::storedSerial(const QString& scannedSerial, const QString& version) {
  // A 10-character serial keeps its first 8 characters before the version is added. qMax keeps the
  // count at 0 for a one-character serial.
  return scannedSerial.left(qMax(0, int(scannedSerial.size()) - 2)) + version;
}

// --- connection flags --------------------------------------------------------------------------

void DeviceBook::forgetEarlierConnections() {
  if (!FMDBManager::shareInstance().clearEveryUsersFlags()) qCWarning(lcDb) << "stale connection flags not cleared";
}

void DeviceBook::markConnected(const QString& serial) {
  FMDBManager& registry = FMDBManager::shareInstance();
  // All flags are cleared first; setting this serial before the clear would let the clear wipe it.
  registry.updateAllDeviceFlag("0");
  registry.updateConnectTagWith(serial, "1");
}

void DeviceBook::markCurrentDevice(const QString& flag) {
  const QString serial = currentSerial();
  if (!serial.isEmpty()) {
    // Only "1" goes through markConnected, which also clears the other devices; any other flag
    // touches this device alone.
    if (flag == "1")
      markConnected(serial);
    else
      FMDBManager::shareInstance().updateConnectTagWith(serial, flag);
  }
  // Posted even when no current serial is stored, unlike markCurrentDeviceIfAny.
  refreshMenu();
}

void DeviceBook::markCurrentDeviceIfAny(const QString& flag) {
  if (currentSerial().isEmpty()) return;
  markCurrentDevice(flag);
}

void DeviceBook::currentDeviceDropped() {
  const QString serial = currentSerial();
  if (!serial.isEmpty()) {
    // The notice comes a second after the drop; a device connected meanwhile is the current
    // one now and keeps its flag.
    Peripheral* active = link().activePeripheral();
    const bool connectedAgain = active && active->state() == Peripheral::State::Connected;
    // Only a fully Connected link keeps the flag; a link still connecting or disconnecting clears
    // it.
    if (!connectedAgain) FMDBManager::shareInstance().updateConnectTagWith(serial, "0");
  }
  refreshMenu();
}

void DeviceBook::storeCurrentStatus(const QVariantMap& status) {
  const QString serial = currentSerial();
  if (serial.isEmpty()) return;
  markConnected(serial);
  FMDBManager::shareInstance().updateDeviceInfo(status, serial);
}

bool DeviceBook::disconnectAndClearFlags() {
  // With no active peripheral, the flags are left unchanged.
  if (!link().activePeripheral()) return false;
  link().disconnect();
  FMDBManager::shareInstance().updateAllDeviceFlag("0");
  return true;
}

// --- switching devices -------------------------------------------------------------------------

bool DeviceBook::connectDevice(const QString& serial) {
  const QString id = deviceIdOf(serial);
  if (id.isEmpty()) {
    qCWarning(lcBle) << "a device serial without a device id, not scanned for";
    return false;
  }
  // The scan starts before the serial becomes the current one.
  link().scanBLEDevice(id);
  AppConfig::shareInstance().setCurrentDeviceSerialNum(serial);
  return true;
}

bool DeviceBook::isBluetoothOff() { return UserDefaults::standard().integerForKey("currentBLEstate") == 4; }

bool DeviceBook::isLinkIdle() {
  Peripheral* p = link().activePeripheral();
  // A connecting or connected peripheral counts as busy.
  return !p || p->state() == Peripheral::State::Disconnected || p->state() == Peripheral::State::Disconnecting;
}

bool DeviceBook::isLinkConnectedTo(const QString& serial) {
  Peripheral* p = link().activePeripheral();
  const QString id = deviceIdOf(serial);
  // A serial with no id is never reported as connected, whatever name the link advertises.
  return p && p->state() == Peripheral::State::Connected && !id.isEmpty() &&
         CBCentralSignleton::advertisedNameMatches(p->name(), id);
}

// --- names -------------------------------------------------------------------------------------

namespace {
const QString& formatOf(ProductKind kind) {
  if (kind == product::kSelfieLight) return kOrbixFormat;
  if (kind == product::kMirror) return kTesmaFormat;
  return kUnknownFormat;
}
}  // namespace

// replace works on a copy, so the shared format constant is left unchanged.
QString DeviceBook::defaultNameFormat(ProductKind kind) { return QString(formatOf(kind)).replace("%1", "%d"); }

QString DeviceBook::defaultName(ProductKind kind, int number) { return formatOf(kind).arg(number); }

bool DeviceBook::isDefaultName(const QString& name) { return name.contains(kOrbixMark) || name.contains(kTesmaMark); }

int DeviceBook::renumberDefaultNames() {
  FMDBManager& registry = FMDBManager::shareInstance();
  int n = 1;
  for (const QVariantMap& row : registry.returnAllDevicesFromFMDB()) {
    const QString name = row.value("name").toString();
    if (!isDefaultName(name)) continue;
    // Each default name keeps its own product word; rows are renamed one by one, so two rows
    // that happened to share a name do not merge.
    const QString renamed = defaultName(name.contains(kTesmaMark) ? product::kMirror : product::kSelfieLight, n);
    if (renamed != name) registry.updateColumn("name", renamed, "serial", row.value("serial").toString());
    // n counts every default name, renamed or not: three default rows end with n = 4, which is the
    // number returned.
    ++n;
  }
  return n;
}

void DeviceBook::renumberSelfieLightNames() {
  FMDBManager& registry = FMDBManager::shareInstance();
  int k = 0;
  for (const QVariantMap& row : registry.returnAllDevicesFromFMDB()) {
    const QString name = row.value("name").toString();
    if (!name.contains(kOrbixMark)) continue;
    // Only selfie-light names advance the counter: rows selfie, mirror, selfie become selfie 1,
    // the unchanged mirror name, and selfie 2.
    const QString renamed = defaultName(product::kSelfieLight, ++k);
    if (renamed != name) registry.updateColumn("name", renamed, "serial", row.value("serial").toString());
  }
}

// --- the landing page --------------------------------------------------------------------------

ConnectTesmaVC* DeviceBook::landingPage(NavigationController* nav) {
  if (!nav) return nullptr;
  for (ViewController* vc : nav->viewControllers()) {
    // Returns the first ConnectTesmaVC in viewControllers() order.
    if (auto* landing = qobject_cast<ConnectTesmaVC*>(vc)) return landing;
  }
  return nullptr;
}

bool DeviceBook::backToLandingPageFailed(NavigationController* nav) {
  ConnectTesmaVC* landing = landingPage(nav);
  if (!landing) return false;
  // The failed look is applied before the pop; an unset block is skipped and the pop still
  // happens.
  if (const auto failed = landing->connectFailedBlcok()) failed(true);
  nav->popToViewController(landing, true);
  return true;
}
