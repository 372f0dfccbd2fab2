#include "app/AppDelegate.h"

#include "accounts/GuideLoginVC.h"
#include "accounts/TimeStampMger.h"
#include "app/AppConfig.h"
#include "device/CBCentralSignleton.h"
#include "device/ConnectTesmaVC.h"
#include "device/DeviceBook.h"
#include "device/FMDBManager.h"
#include "media/TesmaUpLoadManager.h"
#include "platform/foundation/Config.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Scheduler.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/HttpClient.h"
#include "platform/net/Reachability.h"
#include "platform/social/WeChatComponent.h"
#include "platform/social/WeiboComponent.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/Image.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "scenes/HomePageVC.h"

#include <QLabel>
#include <QUuid>

using namespace platform;

namespace {
QPointer<AppDelegate> g_shared;

// The identifiers the sign-in components were registered with; overridable settings.
QString weiboAppKey() { return Config::value("weibo.appkey", "3521408876"); }
QString weChatAppId() { return Config::value("wechat.appid", "wx8f3e2a1b6c0d4e97"); }
}  // namespace

AppDelegate::AppDelegate(QObject* parent) : QObject(parent) { g_shared = this; }

AppDelegate::~AppDelegate() {
  NotificationCenter::defaultCenter().removeObserver(this);
  delete m_launchScreen.data();
  delete m_window;
}

AppDelegate* AppDelegate::shared() { return g_shared; }

bool AppDelegate::didFinishLaunchingWithOptions() {
  // The launch screen stays up for 2.0 s; the event loop keeps running meanwhile, and the
  // secrets are read from the keyring in that time.
  auto* launch = new QLabel;
  launch->setObjectName("launchScreen");
  launch->setFixedSize(Window::kWidth, Window::kHeight);
  launch->setAlignment(Qt::AlignCenter);
  // Decoded only as large as the screen shows it; a later start reads it back undecoded.
  launch->setPixmap(Image::screenSized("LaunchImage", launch->size()));
  launch->setStyleSheet("background: black;");
  launch->show();
  m_launchScreen = launch;
  // The rest waits for the hold and for the stored secrets, so the first request already
  // carries the session; a keyring that does not answer holds the launch only so long.
  AppConfig::shareInstance().loadSecrets([self = QPointer<AppDelegate>(this)] {
    if (!self) return;
    self->m_secretsLoaded = true;
    if (self->m_holdOver) self->finishLaunching();
  });
  Scheduler::instance().after(kLaunchHoldMs, [this] {
    m_holdOver = true;
    if (m_secretsLoaded) finishLaunching();
  }, this);
  Scheduler::instance().after(kLaunchHoldMs + kSecretsWaitMs, [this] { finishLaunching(); }, this);
  return true;
}

void AppDelegate::finishLaunching() {
  if (m_launched) return;
  auto& center = NotificationCenter::defaultCenter();

  m_window = new Window;
  m_window->setStyleSheet("#window { background: white; }");
  m_window->setAttribute(Qt::WA_StyledBackground);
  m_window->makeKeyAndVisible();
  delete m_launchScreen.data();
  m_window->setStatusBarHidden(true);

  m_manager = new HttpClient(this);

  WeiboComponent::instance().enableDebugMode(false);
  WeiboComponent::instance().registerApp(weiboAppKey());
  WeChatComponent::instance().registerApp(weChatAppId());

  CBCentralSignleton::shareCentralManagerSignleton();

  center.addObserver(this, "ChangedBluetooth", [this](const QVariant& o) { bluetoothChanged(o); });
  center.addObserver(this, "didConnectedPeripheral", [this](const QVariant&) { didConnectPeripheral(); });
  center.addObserver(this, "connectTimeOut", [this](const QVariant&) { connectCurrentTimeout(); });

  TesmaUpLoadManager::shareInstance();

  m_lstatus = AppConfig::shareInstance().getLoginType();
  // A stored type that says signed in is worth nothing without its session: with no keyring,
  // or one that did not answer in time, the server would only refuse it. The user is signed
  // out at once, without a round trip and without an alert.
  if (m_lstatus != 0 && (!m_secretsLoaded || AppConfig::shareInstance().session().isEmpty())) {
    qCInfo(lcApp) << "stored session could not be read, starting signed out";
    m_lstatus = 0;
  }

  center.addObserver(this, "kNetworkReachabilityChangedNotification",
                     [this](const QVariant& o) { reachabilityChanged(o); });
  m_reach = Reachability::reachabilityForLocalWiFi(this);
  m_reach->startNotifier();

  TimeStampMger::shareInstance().createList();

  if (m_lstatus != 0) {
    setUserLoginType(m_lstatus);
  } else {
    setUpLoginController();
  }

  Appearance::setTextFieldTintColor(Qt::white);

  Scheduler::instance().post([this] { launchReconnect(); }, this);

  auto& defaults = UserDefaults::standard();
  if (!defaults.boolForKey("firstLaunch")) {
    defaults.setBool("firstLaunch", true);
    defaults.setString("UUID", QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
    defaults.synchronize();
  }

  m_launched = true;
  emit launched();
}

void AppDelegate::setUpLoginController() {
  auto* nav = new NavigationController(new GuideLoginVC);
  nav->navigationBar()->setShadowImage(QPixmap());
  m_window->setRootViewController(nav);
}

void AppDelegate::showChooser(const QString& message) {
  if (!m_window) {
    qCWarning(lcApp) << "no window to show the sign-in chooser on";
    return;
  }
  // The new root first, so the alert is presented over the chooser and stays readable.
  setUpLoginController();
  if (!message.isNull()) AlertController::show("提示", message, {"OK"});
}

bool AppDelegate::isShowingChooser() const {
  const auto* nav = m_window ? qobject_cast<NavigationController*>(m_window->rootViewController()) : nullptr;
  if (!nav) return false;
  const auto stack = nav->viewControllers();
  return !stack.isEmpty() && qobject_cast<GuideLoginVC*>(stack.first());
}

void AppDelegate::setUserLoginType(qint64 type) {
  AppConfig::shareInstance().setLoginType(type);
  auto* home = new HomePageVC;
  home->setIsHomeFromAddNewDevice(true);
  auto* nav = new NavigationController(home);
  nav->navigationBar()->setShadowImage(QPixmap());
  m_window->setRootViewController(nav);
  if (FMDBManager::shareInstance().returnDeviceCount() == 0) {
    nav->pushViewController(new ConnectTesmaVC, false);
  }
}

void AppDelegate::launchReconnect() {
  if (m_lstatus == 0) return;
  const QString serial = AppConfig::shareInstance().getCurrentDeviceSerialNum();
  if (serial.isEmpty()) return;
  // A serial of four characters or fewer has no device id to look for.
  const QString id = DeviceBook::deviceIdOf(serial);
  if (id.isEmpty()) {
    qCWarning(lcApp) << "stored device serial too short to reconnect, skipped";
    return;
  }
  CBCentralSignleton::shareCentralManagerSignleton().scanBLEDevice(id);
}

void AppDelegate::bluetoothChanged(const QVariant& object) {
  qCDebug(lcApp).noquote() << QString("Bluetooth state->%1").arg(object.toInt());
}

void AppDelegate::markCurrentDevice(const QString& tag) { DeviceBook::markCurrentDevice(tag); }

void AppDelegate::didConnectPeripheral() { markCurrentDevice("1"); }

void AppDelegate::connectCurrentTimeout() { markCurrentDevice("0"); }

void AppDelegate::reachabilityChanged(const QVariant& object) {
  if (auto* r = qobject_cast<Reachability*>(object.value<QObject*>())) r->currentReachabilityStatus();
}

bool AppDelegate::openURL(const QUrl& url) {
  if (WeiboComponent::instance().handleOpenURL(url, this)) return true;
  return WeChatComponent::instance().handleOpenURL(url, this);
}

void AppDelegate::openURLWhenLaunched(const QUrl& url) {
  if (m_launched) {
    if (!openURL(url)) qCInfo(lcApp) << "opened URL claimed by no component";
    return;
  }
  auto* once = new QObject(this);
  connect(this, &AppDelegate::launched, once, [this, once, url] {
    delete once;
    openURLWhenLaunched(url);
  });
}
