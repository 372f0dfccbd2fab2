/*
 * Drives one add-device attempt as a state machine held in m_state. viewDidLoad checks the
 * serial's product kind and whether the registry already holds it, then
 * centralSignletonStartConnect asks the shared link to scan and arms a watchdog. The link's
 * notifications come in through addNotifications: a matching connection moves Scanning to
 * Connected and starts a 1.5 s pause next to a status watchdog, and a status reply is written by
 * storeDevice. tryMoveOn continues only once the pause has passed and the row is stored. Every
 * timeout ends in showTimeOutAlert, whose answer either rescans or leaves, and each callback
 * checks m_state so that late or foreign events are dropped.
 */
#include "device/BlueToethConnectVC.h"

#include "app/AppConfig.h"
#include "app/RootScreens.h"
#include "device/CBCentralSignleton.h"
#include "device/ConnectTesmaVC.h"
#include "device/DeviceBook.h"
#include "device/FMDBManager.h"
#include "device/WifiConnectVC.h"
#include "platform/ble/Peripheral.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/GifPlayer.h"
#include "platform/ui/Image.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"

#include <QLabel>
#include <QRegularExpression>

using namespace platform;

namespace {
// Fields copied from a status reply into the stored record when statusText yields text for them;
// type_version is overwritten afterwards with the checked version.
const QStringList kStatusFields = {"batlevel", "led_mode", "product_type", "type_version", "led_intensity"};

CBCentralSignleton& link() { return CBCentralSignleton::shareCentralManagerSignleton(); }

QString deviceIdOf(const QString& serial) { return DeviceBook::deviceIdOf(serial); }

// A status value as text: texts as they are, whole numbers in decimal, anything else nothing.
QString statusText(const QVariant& v) {
  // The null QString of the default case is what storeDevice uses to leave a field out; for
  // example, a double 3.5 gives null and that field is not stored.
  switch (v.typeId()) {
    case QMetaType::QString:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong: return v.toString();
    default: return QString();
  }
}
}  // namespace

BlueToethConnectVC::BlueToethConnectVC(QObject* parent) : BaseViewController(parent) {}

// The observers from addNotifications capture this, so they are removed here to keep a late
// notification from reaching a destroyed screen.
BlueToethConnectVC::~BlueToethConnectVC() { NotificationCenter::defaultCenter().removeObserver(this); }

// --- naming and the stored serial ------------------------------------------------------------

QString BlueToethConnectVC::defaultNameFormat(ProductKind kind) { return DeviceBook::defaultNameFormat(kind); }

QString BlueToethConnectVC::defaultName(ProductKind kind, int number) { return DeviceBook::defaultName(kind, number); }

bool BlueToethConnectVC::isDefaultName(const QString& name) { return DeviceBook::isDefaultName(name); }

// Examples: " 042 " trims to "042", matches and becomes "42"; "300" matches the pattern but
// exceeds 255 and gives nothing; "-1", "4a" and an empty or non-text value fail the pattern.
std::optional<QString> BlueToethConnectVC::reportedVersion(const QVariant& typeVersion) {
  static const QRegularExpression digits("^[0-9]{1,3}$");
  const QString text = statusText(typeVersion).trimmed();
  if (!digits.match(text).hasMatch()) return std::nullopt;
  const int value = text.toInt();
  if (value > 255) return std::nullopt;
  return QString::number(value);
}

QString BlueToethConnectVC::storedSerial(const QString& scannedSerial, const QString& version) {
  return DeviceBook::storedSerial(scannedSerial, version);
}

// --- views -------------------------------------------------------------------------------------

GifPlayer* BlueToethConnectVC::gifView() {
  // Built on first use. The QPointer goes null if the widget is deleted, so the next call builds
  // it again. With a window height of 800 the animation starts at y 108 and is 692 high.
  if (!m_gifView) {
    const int W = Window::kWidth, H = Window::kHeight;
    auto* gif = new GifPlayer(view());
    gif->setObjectName("gifView");
    gif->setGeometry(0, qRound(0.135 * H), W, qRound(0.865 * H));
    // A missing animation is only logged; the screen carries on without it.
    if (!gif->setGifNamed("bluetooth_connecting.gif")) qCWarning(lcUi) << "connecting animation missing";
    gif->show();
    m_gifView = gif;
  }
  return m_gifView;
}

QLabel* BlueToethConnectVC::deviceTypeIV() {
  // Calling gifView() first makes sure the parent exists. As a child of the animation, the picture
  // moves and dies with it, and its position is a fraction of the animation's size.
  if (!m_deviceTypeIV) {
    GifPlayer* gif = gifView();
    auto* iv = new QLabel(gif);
    iv->setObjectName("deviceTypeIV");
    iv->setGeometry(qRound(0.186 * gif->width()), qRound(0.484 * gif->height()), 111, 111);
    iv->setScaledContents(true);
    iv->show();
    m_deviceTypeIV = iv;
  }
  return m_deviceTypeIV;
}

void BlueToethConnectVC::stopAnimation() {
  if (m_gifView) m_gifView->stop();
}

// --- loading -----------------------------------------------------------------------------------

void BlueToethConnectVC::viewDidLoad() {
  BaseViewController::viewDidLoad();

  // Any product other than mirror or selfie light ends here with Refused: there is no animation,
  // no observers and no scan.
  m_product = Helpers::analyzedSerailReturnProduct(m_deviceSerialStr);
  if (m_product == product::kMirror) {
    setTitleImage("nav_tesma");
  } else if (m_product == product::kSelfieLight) {
    setTitleImage("nav_zerf");
  } else {
    m_state = State::Refused;
    AlertController::show(QStringLiteral("提示"), QStringLiteral("产品序列号不正确"), {QStringLiteral("OK")});
    return;
  }

  // The observers are added before the already-added check, so an AlreadyAdded screen still
  // receives notifications, and the state checks in the handlers ignore them.
  gifView()->start();
  deviceTypeIV();
  addNotifications();

  if (FMDBManager::shareInstance().isExistDeviceSerial(m_deviceSerialStr)) {
    m_state = State::AlreadyAdded;
    AlertController::show(QStringLiteral("提示"), QStringLiteral("该设备已经添加"), {QStringLiteral("OK")});
    stopAnimation();
    // Not from inside the push that is loading this screen.
    Scheduler::instance().post([this] { backToConnectVC(); }, this);
    return;
  }
  centralSignletonStartConnect();
}

void BlueToethConnectVC::addNotifications() {
  NotificationCenter& center = NotificationCenter::defaultCenter();
  center.addObserver(this, "didConnectedPeripheral", [this](const QVariant&) { didConnectPeripheral(); });
  center.addObserver(this, "connectTimeOut", [this](const QVariant&) { connectTimeoutHandle(); });
  center.addObserver(this, "TurnOnInfo", [this](const QVariant& o) { turnOnInfo(o); });
}

// --- scanning ----------------------------------------------------------------------------------

void BlueToethConnectVC::centralSignletonStartConnect() {
  // Resets everything from an earlier attempt so that a retry from the time-out question starts
  // clean: no peripheral, both flags false, no pending pause, no product picture.
  m_state = State::Scanning;
  m_peripheral = nullptr;
  m_waitedAfterConnect = false;
  m_stored = false;
  if (m_onward) Scheduler::instance().cancel(m_onward);
  m_onward = 0;
  if (m_gifView && !m_gifView->isPlaying()) m_gifView->start();
  if (m_deviceTypeIV) m_deviceTypeIV->clear();
  // Clears the app's current-device serial, so nothing treats a device as current until
  // storeDevice sets it again.
  AppConfig::shareInstance().setCurrentDeviceSerialNum("");
  const QString id = deviceIdOf(m_deviceSerialStr);
  // The id is captured by value and the scan is posted to the scheduler rather than started inside
  // this call.
  Scheduler::instance().post([id] { link().scanBLEDevice(id); }, this);
  // The link reports a scan that finds nothing, but not a connection that never completes.
  armWatchdog(kConnectWaitMs, "no connection");
}

// Only one watchdog exists at a time, since arming replaces the previous one. `why` is kept as a
// pointer until the timer fires, so callers pass string literals.
void BlueToethConnectVC::armWatchdog(qint64 ms, const char* why) {
  cancelWatchdog();
  m_watchdog = Scheduler::instance().after(ms, [this, why] {
    m_watchdog = 0;
    giveUp(why);
  }, this);
}

void BlueToethConnectVC::cancelWatchdog() {
  if (m_watchdog) Scheduler::instance().cancel(m_watchdog);
  m_watchdog = 0;
}

void BlueToethConnectVC::giveUp(const char* why) {
  // Only an attempt in progress is abandoned. In TimeOutAlert or Done the question is already up
  // or the screen has moved on.
  if (m_state != State::Scanning && m_state != State::Connected) return;
  qCWarning(lcBle).noquote() << "adding the device failed:" << why;
  // Drop the attempt the link may still be holding on to, so a new one can connect.
  Peripheral* p = link().activePeripheral();
  // Disconnects only when the link's active peripheral is this screen's: either the one recorded
  // on connection, or, while still Scanning with none recorded, one whose advertised name matches
  // this serial's id.
  if (p && (p == m_peripheral || CBCentralSignleton::advertisedNameMatches(p->name(), deviceIdOf(m_deviceSerialStr))))
    link().disconnect();
  // Stopping the scan also stops the link's connect timer, so no "connectTimeOut" follows the
  // question.
  if (link().isScaning()) link().stopScan();
  showTimeOutAlert();
}

void BlueToethConnectVC::connectTimeoutHandle() {
  if (m_state != State::Scanning) return;  // the question is up already, or this screen moved on
  showTimeOutAlert();
}

// Cancels the watchdog and the post-connect pause so that neither fires while the question is up.
void BlueToethConnectVC::showTimeOutAlert() {
  cancelWatchdog();
  if (m_onward) Scheduler::instance().cancel(m_onward);
  m_onward = 0;
  m_state = State::TimeOutAlert;
  // The answer may come after this screen is gone; the QPointer turns that callback into a no-op.
  QPointer<BlueToethConnectVC> self(this);
  m_timeOutAlert = AlertController::show(QStringLiteral("提示"), QStringLiteral("连接设备超时"),
                                         {QStringLiteral("不重连"), QStringLiteral("重连")}, [self](int index) {
                                           if (self) self->alertViewClickedButtonAtIndex(index);
                                         }, 0);
}

void BlueToethConnectVC::alertViewClickedButtonAtIndex(int buttonIndex) {
  // Only an answer to the question that is up counts. Index 1 rescans through the full reset; any
  // other index stops the animation and leaves as a failure.
  if (m_state != State::TimeOutAlert) return;
  if (buttonIndex == 1) {
    centralSignletonStartConnect();
    return;
  }
  stopAnimation();
  m_state = State::Done;
  DeviceBook::backToLandingPageFailed(navigationController());
}

void BlueToethConnectVC::backToConnectVC() {
  // If no landing page is in the stack, nothing happens and this screen stays.
  if (ConnectTesmaVC* landing = landingPage()) navigationController()->popToViewController(landing, true);
}

ConnectTesmaVC* BlueToethConnectVC::landingPage() const { return DeviceBook::landingPage(navigationController()); }

void BlueToethConnectVC::leftButtonHandle(QObject* sender) {
  Q_UNUSED(sender);
  // The back button pops just this screen, leaving the attempt to the destructor's observer
  // removal.
  if (NavigationController* nav = navigationController()) nav->popViewControllerAnimated(true);
}

// --- connected ---------------------------------------------------------------------------------

bool BlueToethConnectVC::isOurConnection() const {
  // False when the link has no active peripheral. Otherwise the advertised name is checked against
  // the id derived from this screen's serial.
  Peripheral* p = link().activePeripheral();
  return p && CBCentralSignleton::advertisedNameMatches(p->name(), deviceIdOf(m_deviceSerialStr));
}

void BlueToethConnectVC::didConnectPeripheral() {
  // Only the first connection of this screen's own scan counts; later ones (a reconnect, another
  // device) are none of its business.
  if (m_state != State::Scanning) return;
  // A foreign connection leaves the state at Scanning and the connect watchdog running.
  if (!isOurConnection()) {
    qCDebug(lcBle) << "a connection to another device, still waiting for ours";
    return;
  }
  m_state = State::Connected;
  // turnOnInfo accepts status only while the link's active peripheral is still this one.
  m_peripheral = link().activePeripheral();
  if (m_product == product::kSelfieLight) deviceTypeIV()->setPixmap(Image::named("orbix_discover"));
  else if (m_product == product::kMirror) deviceTypeIV()->setPixmap(Image::named("tesma_discover"));
  // Replaces the connect watchdog with the status watchdog while the pause runs alongside it. With
  // a connection at 0 s and a status stored at 0.4 s, the screen moves on at 1.5 s. If the status
  // is stored at 2 s, it moves on at 2 s. If nothing usable arrives by 6 s, giveUp runs.
  armWatchdog(kStatusWaitMs, "no usable status from the device");
  m_onward = Scheduler::instance().after(kAfterConnectMs, [this] {
    m_onward = 0;
    m_waitedAfterConnect = true;
    tryMoveOn();
  }, this);
}

void BlueToethConnectVC::tryMoveOn() {
  // Whichever of the pause and the stored row comes second gets through; the first one returns
  // here.
  if (m_state != State::Connected || !m_waitedAfterConnect || !m_stored) return;
  cancelWatchdog();
  afterConnectDevice();
}

void BlueToethConnectVC::afterConnectDevice() {
  // Done is set before navigating, so later connection and timeout events are ignored; a status
  // reply is still stored.
  stopAnimation();
  m_state = State::Done;
  if (m_product == product::kSelfieLight) {
    RootScreens* roots = RootScreens::current();
    // Without root screens the attempt stays Done with the animation stopped, and the screen stays
    // where it is.
    if (!roots) {
      qCWarning(lcApp) << "nobody to install the home screen";
      return;
    }
    // A new home stack as the root; this screen goes away with the old one.
    roots->showSignedIn(AppConfig::shareInstance().getLoginType());
  } else if (m_product == product::kMirror) {
    // When there is no navigation controller, the new screen is deleted again rather than left
    // unowned.
    auto* wifi = new WifiConnectVC;
    wifi->setSerialStr(m_deviceSerialStr);
    if (NavigationController* nav = navigationController()) nav->pushViewController(wifi, true);
    else delete wifi;
  }
}

// --- status reply ------------------------------------------------------------------------------

void BlueToethConnectVC::turnOnInfo(const QVariant& object) {
  // A status belongs to this screen's device only once this screen has connected it.
  if (!m_peripheral || link().activePeripheral() != m_peripheral) return;
  // In Done a further status still updates the stored row, but it does not move on a second time.
  if (m_state != State::Connected && m_state != State::Done) return;
  if (object.typeId() != QMetaType::QVariantMap) {
    qCWarning(lcBle) << "status reply without a record, ignored";
    return;
  }
  const QVariantMap r = object.toMap();
  // A missing type_version yields an invalid QVariant, which fails reportedVersion; the reply is
  // then dropped and the watchdog decides.
  const auto version = reportedVersion(r.value("type_version"));
  if (!version) {
    qCWarning(lcBle) << "status reply with an unusable version, ignored";
    return;
  }
  // A failed store leaves m_stored false, so the status watchdog eventually raises the question.
  if (!storeDevice(r, *version)) return;
  if (m_state == State::Connected) {
    m_stored = true;
    tryMoveOn();
  }
}

int BlueToethConnectVC::renumberDefaultNames() { return DeviceBook::renumberDefaultNames(); }

bool BlueToethConnectVC::storeDevice(const QVariantMap& status, const QString& version) {
  FMDBManager& registry = FMDBManager::shareInstance();
  // Renumbers first so the new default name takes the next number. With two default-named rows,
  // those become 1 and 2 and this device gets 3.
  const int n = renumberDefaultNames();

  const QString serial = storedSerial(m_deviceSerialStr, version);
  QVariantMap d;
  // Fields that are missing or neither text nor a whole number are left out of the record.
  for (const QString& field : kStatusFields) {
    const QString text = statusText(status.value(field));
    if (!text.isNull()) d.insert(field, text);
  }
  d.insert("type_version", version);
  d.insert("name", defaultName(m_product, n));
  d.insert("serial", serial);
  d.insert("isConnect", "1");

  bool ok;
  // Updates an existing row rather than inserting, so a second status for the same device in Done
  // keeps a single row.
  if (registry.isExistContentByType("serial", serial)) {
    ok = registry.updateDeviceInfo(d, serial);
  } else {
    ok = registry.InsertDeviceInfo(d);
  }
  if (ok) DeviceBook::markConnected(serial);
  if (!ok) {
    qCWarning(lcDb) << "the new device could not be stored";
    return false;
  }
  // The device is the current one only once its row exists.
  AppConfig::shareInstance().setCurrentDeviceSerialNum(serial);
  // Tells the left menu to reload now that the new row and current serial are set.
  NotificationCenter::defaultCenter().post("refreshLeftMenu");
  return true;
}
