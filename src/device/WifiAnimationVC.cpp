/*
 * Runs the WiFi waiting screen: the lazily built animation plays, and a one-shot timer asks after
 * kQuestionAfterMs. Every outcome arrives as a WifiStatus notification, including the question's
 * own answer, which is posted as "1" or "3". m_done lets only the first final status act, and
 * m_alert and m_alertTag track the alert now up. isTop keeps a screen that is no longer on top
 * from asking or popping itself.
 */
#include "device/WifiAnimationVC.h"

#include "app/AppConfig.h"
#include "app/RootScreens.h"
#include "common/PictureLabel.h"
#include "device/DeviceBook.h"
#include "device/WifiConnectVC.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/GifPlayer.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"

#include <QLabel>

using namespace platform;

WifiAnimationVC::WifiAnimationVC(QObject* parent) : ViewController(parent) {}

WifiAnimationVC::~WifiAnimationVC() {
  // Both the observers and a still pending question are dropped along with the screen.
  NotificationCenter::defaultCenter().removeObserver(this);
  if (m_question) Scheduler::instance().cancel(m_question);
}

GifPlayer* WifiAnimationVC::wifiGifView() {
  // Built once, on first use, below the top 12% of the window; a missing GIF is only logged.
  if (!m_wifiGifView) {
    const int W = Window::kWidth, H = Window::kHeight;
    auto* gif = new GifPlayer(view());
    gif->setObjectName("wifiGifView");
    gif->setGeometry(0, qRound(0.12 * H), W, qRound(0.88 * H));
    if (!gif->setGifNamed("wifi_connect.gif")) qCWarning(lcUi) << "WiFi animation missing";
    gif->show();
    m_wifiGifView = gif;
  }
  return m_wifiGifView;
}

void WifiAnimationVC::viewDidLoad() {
  ViewController::viewDidLoad();
  view()->setObjectName("WifiAnimationVC");
  makeCustomNav();
  PictureLabel::make(view(), "bgImageView", QRect(0, 0, Window::kWidth, Window::kHeight), "home_bgView")->lower();
  wifiGifView()->start();
  NotificationCenter& center = NotificationCenter::defaultCenter();
  center.addObserver(this, "didDisconnectedPeripheral", [this](const QVariant&) { didDisconnectPeripheral(); });
  center.addObserver(this, "WifiStatus", [this](const QVariant& o) { wifiStatus(o); });
  // Bound to the screen: a screen left within the 3.0 s asks nothing.
  m_question = Scheduler::instance().after(kQuestionAfterMs, [this] {
    // Zeroed before asking, so the destructor does not cancel a timer that has already fired.
    m_question = 0;
    ask();
  }, this);
}

void WifiAnimationVC::ask() {
  // No question is asked once a final status has arrived or another screen covers this one.
  if (m_done || !isTop()) return;
  showAlert(kQuestionTag, QStringLiteral("提示"), QString(), {QStringLiteral("点击连接失败"), QStringLiteral("点击连接成功")});
}

void WifiAnimationVC::showAlert(int tag, const QString& title, const QString& message, const QStringList& buttons) {
  QPointer<WifiAnimationVC> self(this);
  m_alertTag = tag;
  // The tag is captured by value and the screen through a guard, so an answer that comes after the
  // screen has gone still handles the success message.
  m_alert = AlertController::show(title, message, buttons, [self, tag](int index) {
    // The success message leads home even when a drop has popped this screen meanwhile.
    if (tag == kSuccessTag && index == 0) showNewHome();
    else if (self) self->alertViewClickedButtonAtIndex(tag, index);
  });
}

void WifiAnimationVC::showNewHome() {
  RootScreens* roots = RootScreens::current();
  if (!roots) {
    qCWarning(lcApp) << "nobody to install the home screen";
    return;
  }
  roots->showSignedIn(AppConfig::shareInstance().getLoginType());
}

void WifiAnimationVC::alertViewClickedButtonAtIndex(int tag, int buttonIndex) {
  // Cleared first: the alert that called this is gone, and the posted status may show the next
  // alert.
  m_alert = nullptr;
  m_alertTag = 0;
  NotificationCenter& center = NotificationCenter::defaultCenter();
  if (tag == kQuestionTag) {
    // The second button reports success as "1"; the first reports "3", which wifiStatus handles as
    // a failure.
    center.post("WifiStatus", buttonIndex == 1 ? QStringLiteral("1") : QStringLiteral("3"));
  } else if (tag == kSuccessTag && buttonIndex == 0) {
    showNewHome();
  }
}

void WifiAnimationVC::wifiStatus(const QVariant& object) {
  // Only the first "1" or failure counts; "2" leaves m_done unset, and any later status is
  // ignored.
  if (m_done) return;
  const QString status = object.toString();
  if (status == "1") {
    m_done = true;
    // The animation stops for any final status, success or failure.
    if (m_wifiGifView) m_wifiGifView->stop();
    showAlert(kSuccessTag, QStringLiteral("提示"), QStringLiteral("Wifi连接成功"), {QStringLiteral("好")});
  } else if (status == "2") {
    qCInfo(lcBle).noquote() << "Wifi连接中...";
  } else {
    m_done = true;
    if (m_wifiGifView) m_wifiGifView->stop();
    // Opened from the device page there is no landing page: back to the form to try again,
    // rather than an animation that never ends.
    if (!DeviceBook::backToLandingPageFailed(navigationController()) && isTop()) backAction();
  }
}

void WifiAnimationVC::didDisconnectPeripheral() {
  // A drop while another screen is on top leaves the stack as it is.
  if (isTop()) backAction();
}

bool WifiAnimationVC::isTop() const {
  NavigationController* nav = navigationController();
  return nav && nav->topViewController() == this;
}

void WifiAnimationVC::makeCustomNav() { WifiConnectVC::makeWifiNav(this, [this] { backAction(); }); }

void WifiAnimationVC::backAction() {
  if (NavigationController* nav = navigationController()) nav->popViewControllerAnimated(true);
}
