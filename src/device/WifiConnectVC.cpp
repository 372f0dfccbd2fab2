/*
 * Builds the WiFi form of a mirror and handles its input. loadView lays out a background, a tip,
 * name and password fields, an eye icon and a confirm button at fixed frames. viewDidLoad then
 * adds the custom bar, hides the password and wires Return in each field, and setUpCustomUI
 * connects the button and the icon's taps. Each tap on the eye flips m_isShowPwd, and
 * showPasswordState repaints both the echo mode and the icon from that one flag. Confirm reads
 * both fields and sends them over Bluetooth only when DeviceBook reports a link to m_serialStr;
 * either way it pushes the waiting screen with the same values.
 */
#include "device/WifiConnectVC.h"

#include "common/CustomNav.h"
#include "common/PictureLabel.h"
#include "device/CBCentralSignleton.h"
#include "device/DeviceBook.h"
#include "device/WifiAnimationVC.h"
#include "platform/foundation/Log.h"
#include "platform/ui/Image.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"

#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>

using namespace platform;

namespace {
// Makes a styled single-line field at a fixed frame, owned by the parent widget through Qt's
// parent-child tree; the caller keeps only a pointer to it.
QLineEdit* field(QWidget* parent, const char* name, const QRect& frame, const QString& placeholder) {
  auto* f = new QLineEdit(parent);
  f->setObjectName(name);
  f->setGeometry(frame);
  f->setPlaceholderText(placeholder);
  f->setStyleSheet("QLineEdit { color: white; background: rgba(255, 255, 255, 28); border: none;"
                   " border-radius: 6px; padding: 0 12px; font-size: 15px; }");
  return f;
}
}  // namespace

WifiConnectVC::WifiConnectVC(QObject* parent) : ViewController(parent) {}

void WifiConnectVC::loadView() {
  auto* root = new QWidget;
  root->setObjectName("WifiConnectVC");
  setView(root);
  // Every horizontal frame below derives from the window width: the fields and the button span W −
  // 72, leaving 36 pixels on each side.
  const int W = Window::kWidth;
  PictureLabel::make(root, "bgImageView", QRect(0, 0, W, Window::kHeight), "home_bgView");
  auto* tip = new QLabel(QStringLiteral("连接WiFi，让TESMA上网"), root);
  tip->setObjectName("wifiTipLabel");
  tip->setGeometry(0, 120, W, 26);
  tip->setAlignment(Qt::AlignCenter);
  tip->setStyleSheet("color: white; font-size: 18px; background: transparent;");
  m_wifiNameTF = field(root, "wifiNameTF", QRect(36, 190, W - 72, 44), QStringLiteral("WiFi名称"));
  m_wifiPwdTF = field(root, "wifiPwdTF", QRect(36, 250, W - 72, 44), QStringLiteral("WiFi密码"));
  // The right margin of 36 keeps typed text clear of the eye icon, which spans x from W − 74 to W
  // − 50 inside the field's right end at W − 36, and is centred on the field vertically (both
  // centres at y = 272).
  m_wifiPwdTF->setTextMargins(0, 0, 36, 0);
  m_showPwdIcon = PictureLabel::make(root, "showPwdIcon", QRect(W - 36 - 38, 260, 24, 24), "pwd_openeye");
  m_confirmButton = new QPushButton(QStringLiteral("确定"), root);
  m_confirmButton->setObjectName("confirmButton");
  m_confirmButton->setGeometry(36, 330, W - 72, 44);
  m_confirmButton->setStyleSheet("QPushButton { color: white; font-size: 16px; border: none;"
                                 " border-image: url(:/images/button_bg.png) 2 2 2 2 stretch; }");
}

void WifiConnectVC::viewDidLoad() {
  ViewController::viewDidLoad();
  makeCustomNav();
  // The same echo mode is set again from m_isShowPwd by showPasswordState once setUpCustomUI runs.
  m_wifiPwdTF->setEchoMode(QLineEdit::Password);
  // Each lambda passes its own field, so textFieldShouldReturn can tell the name field from the
  // password field.
  connect(m_wifiNameTF, &QLineEdit::returnPressed, this, [this] { textFieldShouldReturn(m_wifiNameTF); });
  connect(m_wifiPwdTF, &QLineEdit::returnPressed, this, [this] { textFieldShouldReturn(m_wifiPwdTF); });
  setUpCustomUI();
}

void WifiConnectVC::setUpCustomUI() {
  connect(m_confirmButton, &QPushButton::clicked, this, &WifiConnectVC::ConfirmButtonClick);
  // The icon is a label with no click signal, so its taps reach tapToOpen through eventFilter.
  m_showPwdIcon->installEventFilter(this);
  // Paints the starting state from m_isShowPwd, which is false at construction: password hidden
  // and the pwd_openeye picture.
  showPasswordState();
}

bool WifiConnectVC::eventFilter(QObject* watched, QEvent* event) {
  // The type first: while the icon is being destroyed its QPointer must not be read as a QLabel.
  if (event->type() == QEvent::MouseButtonRelease && watched == m_showPwdIcon) {
    tapToOpen();
    // The release is consumed so nothing else handles it as well.
    return true;
  }
  return ViewController::eventFilter(watched, event);
}

void WifiConnectVC::showPasswordState() {
  // Echo mode, picture and the pictureName property all come from the one flag, so they cannot
  // disagree.
  m_wifiPwdTF->setEchoMode(m_isShowPwd ? QLineEdit::Normal : QLineEdit::Password);
  m_showPwdIcon->setPixmap(Image::named(m_isShowPwd ? "textField_vision" : "pwd_openeye"));
  m_showPwdIcon->setProperty("pictureName", m_isShowPwd ? "textField_vision" : "pwd_openeye");
}

void WifiConnectVC::tapToOpen() {
  m_isShowPwd = !m_isShowPwd;
  showPasswordState();
}

// Always returns true.
bool WifiConnectVC::textFieldShouldReturn(QLineEdit* field) {
  field->clearFocus();
  if (field == m_wifiNameTF) m_wifiPwdTF->setFocus();
  return true;
}

void WifiConnectVC::ConfirmButtonClick() {
  view()->setFocus();  // ends editing in either field
  const QString name = m_wifiNameTF->text();
  const QString password = m_wifiPwdTF->text();
  // Only to this form's mirror: the settings never go to some other device that happens to
  // be connected.
  if (DeviceBook::isLinkConnectedTo(m_serialStr)) {
    CBCentralSignleton::shareCentralManagerSignleton().sendWifiConnectInfo(name, password);
    qCInfo(lcBle) << "WiFi settings sent to the mirror";
  } else {
    qCWarning(lcBle) << "the mirror is not connected; WiFi settings not sent";
  }
  // The waiting screen is pushed whether or not the settings were sent.
  auto* waiting = new WifiAnimationVC;
  waiting->setWifiNameStr(name);
  waiting->setWifiPassword(password);
  // Without a navigation controller the new screen would have no owner, so it is deleted here.
  if (NavigationController* nav = navigationController()) nav->pushViewController(waiting, true);
  else delete waiting;
}

// Static so another controller can get the same bar; back is moved into the back button as its
// action.
void WifiConnectVC::makeWifiNav(ViewController* vc, std::function<void()> back) {
  CustomNav::setBarBackground(vc, CustomNav::barBackground("home_nav_bg", QMargins(2, 2, 2, 2)));
  CustomNav::setBackButton(vc, std::move(back));
  CustomNav::setTitlePicture(vc, "nav_titleView", QSize(83, 17));
}

// The back button pops this screen.
void WifiConnectVC::makeCustomNav() { makeWifiNav(this, [this] { backAction(); }); }

void WifiConnectVC::backAction() {
  // Does nothing when the screen is not in a navigation stack.
  if (NavigationController* nav = navigationController()) nav->popViewControllerAnimated(true);
}
