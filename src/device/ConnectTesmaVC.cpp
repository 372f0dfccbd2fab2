/*
 * Runs the add-device page. loadView places labels at fixed positions. viewDidLoad sets up the
 * navigation bar, the swipe filter and the connect-failed callback, and drops any current
 * Bluetooth link. viewDidAppear shows the dimming guide on the first visit only, which
 * UserDefaults remembers. An upward swipe over the bottom area, measured by eventFilter from the
 * press and release points, presents the scanner. The scanner's result then pushes the connecting
 * page or the manual page.
 */
#include "device/ConnectTesmaVC.h"

#include "common/CustomNav.h"
#include "common/PictureLabel.h"
#include "device/BlueToethConnectVC.h"
#include "device/ConnectGuideView.h"
#include "device/DeviceBook.h"
#include "device/ManualConnectVC.h"
#include "device/ScanViewController.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"

#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

using namespace platform;

namespace {
const char* kGuideShownKey = "firstLaunchConnectGuideView";
const QColor kPointColor(254, 184, 11);

// Every label starts centred and transparent; callers realign it where needed, as the tip rows do.
QLabel* label(QWidget* parent, const char* name, const QRect& frame, const QString& text, int px,
              const QString& color = "white") {
  auto* l = new QLabel(text, parent);
  l->setObjectName(name);
  l->setGeometry(frame);
  l->setAlignment(Qt::AlignCenter);
  l->setStyleSheet(QString("color: %1; background: transparent; font-size: %2px;").arg(color).arg(px));
  return l;
}
}  // namespace

ConnectTesmaVC::ConnectTesmaVC(QObject* parent) : ViewController(parent) {}

// The page's own layout: the tip, the centre picture (or, after a failure, the tips with their
// three dots) and the swipe area with its arrow and hint at the bottom.
void ConnectTesmaVC::loadView() {
  auto* root = new QWidget;
  root->setObjectName("ConnectTesmaVC");
  setView(root);
  const int W = Window::kWidth, H = Window::kHeight;
  PictureLabel::make(root, "bgImageView", QRect(0, 0, W, H), "home_bgView");

  m_connectTipLabel = label(root, "connectTipLabel", QRect(0, 96, W, 26), QStringLiteral("添加设备"), 19);
  label(root, "connectSubTipLabel", QRect(0, 126, W, 20), QStringLiteral("扫描包装盒内的二维码，连接您的设备"), 13,
        "rgba(255, 255, 255, 170)");

  m_centerBgImage = PictureLabel::make(root, "centerBgImage", QRect((W - 240) / 2, 170, 240, 240), "connect_center_bg");
  // The 190-pixel picture sits at y 195 = 170 + (240 - 190) / 2, so it is concentric with its
  // 240-pixel background.
  m_centerImage = PictureLabel::make(root, "centerImage", QRect((W - 190) / 2, 195, 190, 190), "connect_center");

  m_tipViewOne = new QWidget(root);
  m_tipViewOne->setObjectName("tipViewOne");
  // Covers about the same area as the centre pictures, which it replaces in the failed look.
  m_tipViewOne->setGeometry(40, 180, W - 80, 210);
  m_tipViewOne->setAttribute(Qt::WA_StyledBackground);
  m_tipViewOne->setStyleSheet("#tipViewOne { background: rgba(255, 255, 255, 20); border-radius: 12px; }");
  const QString tips[3] = {QStringLiteral("请确认设备已开启并在手机附近"), QStringLiteral("请确认手机蓝牙已打开"),
                           QStringLiteral("向上滑动，重新扫描二维码")};
  QPointer<QLabel>* points[3] = {&m_pointOne, &m_pointTwo, &m_pointThree};
  const char* pointNames[3] = {"pointOne", "pointTwo", "pointThree"};
  for (int i = 0; i < 3; ++i) {
    // The rows sit at y 34, 90 and 146. Each dot sits 2 pixels lower so the 16-pixel dot centres
    // on the 20-pixel text line.
    const int y = 34 + i * 56;
    *points[i] = PictureLabel::make(m_tipViewOne, pointNames[i], QRect(22, y + 2, 16, 16));
    auto* text = label(m_tipViewOne, "tipText", QRect(52, y, m_tipViewOne->width() - 64, 20), tips[i], 15);
    text->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  }
  m_tipViewOne->hide();

  // The bottom 160 pixels form the swipe area. The arrow at H - 118 and the hint at H - 76 both
  // lie inside it.
  m_upImgV = PictureLabel::make(root, "upImgV", QRect(0, H - 160, W, 160));
  m_upImgV->setStyleSheet(
      "#upImgV { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 rgba(64, 224, 208, 0),"
      " stop:1 rgba(64, 224, 208, 60)); }");
  m_upArrowIV = PictureLabel::make(root, "upArrowIV", QRect((W - 24) / 2, H - 118, 24, 30), "connect_up_arrow");
  m_slideTipLB = label(root, "slideTipLB", QRect(0, H - 76, W, 22), QStringLiteral("向上滑动，扫描二维码添加设备"), 15);
  // Touches on the arrow and the hint count as touches on the swipe area.
  m_upArrowIV->setAttribute(Qt::WA_TransparentForMouseEvents);
  m_slideTipLB->setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ConnectTesmaVC::viewDidLoad() {
  ViewController::viewDidLoad();
  makeCustomNav();

  m_upImgV->installEventFilter(this);

  QPointer<ConnectTesmaVC> weak(this);
  // The block holds only a QPointer, so a call after this page is destroyed does nothing; a false
  // argument is ignored.
  m_connectFailedBlcok = [weak](bool failed) {
    if (failed && weak) weak->whenConnectFailed();
  };

  // When set before the view loads, the page opens already in its failed look and without the
  // swipe area, so no swipe can open the scanner.
  if (m_isHideBottomViews) {
    whenConnectFailed();
    m_upImgV->hide();
    m_upArrowIV->hide();
    m_slideTipLB->hide();
  }

  // Opening the page ends any current link, clears every stored flag and asks the left menu to
  // reload.
  DeviceBook::disconnectAndClearFlags();
  NotificationCenter::defaultCenter().post("refreshLeftMenu");
}

void ConnectTesmaVC::viewDidAppear(bool animated) {
  ViewController::viewDidAppear(animated);
  UserDefaults& defaults = UserDefaults::standard();
  if (!defaults.boolForKey(kGuideShownKey)) {
    // The flag is written and synchronised before the guide is built.
    defaults.setBool(kGuideShownKey, true);
    defaults.synchronize();
    QWidget* root = view();
    m_guide = new ConnectGuideView(root->rect(), root);
    // The hint and the arrow are raised above the dimming so the swipe instruction stays readable.
    m_guide->showInView(root, m_slideTipLB, m_upArrowIV);
  }
}

void ConnectTesmaVC::makeCustomNav() {
  CustomNav::setBackButton(this, [this] { backAction(); });
  CustomNav::setTitlePicture(this, "nav_kelvor", QSize(100, 20));
  CustomNav::setBarBackground(this, CustomNav::barBackground("home_nav_bg", QMargins(2, 2, 2, 2)));
}

void ConnectTesmaVC::backAction() {
  if (NavigationController* nav = navigationController()) nav->popViewControllerAnimated(true);
}

void ConnectTesmaVC::whenConnectFailed() {
  view();
  m_failedLook = true;
  m_connectTipLabel->setText(QStringLiteral("设备连接失败"));
  m_tipViewOne->show();
  for (QLabel* point : {m_pointOne.data(), m_pointTwo.data(), m_pointThree.data()}) {
    point->setAttribute(Qt::WA_StyledBackground);
    // A 16-pixel label with an 8-pixel radius draws as a filled circle.
    point->setStyleSheet(QString("background-color: %1; border-radius: 8px;").arg(kPointColor.name()));
  }
  m_centerImage->hide();
  m_centerBgImage->hide();
}

bool ConnectTesmaVC::eventFilter(QObject* watched, QEvent* event) {
  // The event type first: the picture is still watched while Qt destroys it, and reading the
  // pointer then would cast an object that is no longer a label.
  const QEvent::Type type = event->type();
  if ((type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease) && watched == m_upImgV) {
    if (type == QEvent::MouseButtonPress) {
      // Presses are always consumed here; the start point is kept until the release.
      m_pressAt = static_cast<QMouseEvent*>(event)->position().toPoint();
      m_pressed = true;
      return true;
    }
    // A release with no recorded press falls through to the base filter.
    if (m_pressed) {
      m_pressed = false;
      const QPoint d = static_cast<QMouseEvent*>(event)->position().toPoint() - m_pressAt;
      // For a press at (100, 100): a release at (120, 110) gives d = (20, 10), whose largest part
      // 20 is under 30, so it is swallowed as a tap. A release at (110, 60) gives d = (10, -40);
      // the vertical part wins and a negative y means Up.
      if (qMax(qAbs(d.x()), qAbs(d.y())) < kSwipeMinDistance) return true;  // a tap, not a swipe
      if (qAbs(d.y()) >= qAbs(d.x()))
        swipeHandle(d.y() < 0 ? SwipeDirection::Up : SwipeDirection::Down);
      else
        swipeHandle(d.x() < 0 ? SwipeDirection::Left : SwipeDirection::Right);
      return true;
    }
  }
  return ViewController::eventFilter(watched, event);
}

void ConnectTesmaVC::swipeHandle(SwipeDirection direction) {
  if (direction != SwipeDirection::Up) return;
  NavigationController* nav = navigationController();
  if (!nav) return;
  // The scanner gets its own NavigationController, and its callback holds a QPointer so a result
  // that arrives after this page is gone is dropped.
  auto* scanner = new ScanViewController;
  QPointer<ConnectTesmaVC> self(this);
  scanner->setDismissScanVC([self](int kind, const QString& serial) {
    if (self) self->scannerFinished(kind, serial);
  });
  nav->presentViewController(new NavigationController(scanner), true);
}

void ConnectTesmaVC::scannerFinished(int kind, const QString& serial) {
  NavigationController* nav = navigationController();
  if (!nav) return;
  // Any kind other than scanned or manual pushes nothing.
  if (kind == ScanViewController::kKindScanned) {
    auto* connecting = new BlueToethConnectVC;
    connecting->setDeviceSerialStr(serial);
    nav->pushViewController(connecting, true);
  } else if (kind == ScanViewController::kKindManual) {
    nav->pushViewController(new ManualConnectVC, true);
  }
}
