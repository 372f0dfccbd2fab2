/*
 * Runs phone-number sign-in. loadView builds a scrollable form with the mobile and password rows,
 * the sign-in button and a forgotten-password label. viewDidLoad sizes the form and hooks up the
 * return keys and focus. eventFilter turns left clicks on the two labels into taps, presses on the
 * form's background into the end of editing, and field focus into scrolling. loginAction checks
 * the entries and posts them with its own HttpClient, kept in m_request so that only one sign-in
 * is pending at a time. handleLoginReply then branches on the reply's code.
 */
#include "accounts/PhoneLoginVC.h"

#include "accounts/AccountForm.h"
#include "accounts/ForgetPasswordVC.h"
#include "accounts/PhoneSignInCompletion.h"
#include "accounts/VerifyCodeVC.h"
#include "app/ServerConfig.h"
#include "common/CustomNav.h"
#include "common/Helpers.h"
#include "common/PictureLabel.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/HttpClient.h"
#include "platform/net/JsonReply.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/Image.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>

using namespace platform;

namespace {
// The only message that belongs to this screen alone; the others are shared with the other account
// forms through AccountForm.
const QString kEmptyPassword = QStringLiteral("您输入的密码为空");
constexpr int kFormLeft = AccountForm::kLeft;
constexpr int kFormWidth = AccountForm::kWidth;
constexpr int kFieldHeight = AccountForm::kFieldHeight;
const QString& kNoNetwork = AccountForm::kNoNetwork;
const QString& kBadMobile = AccountForm::kBadMobile;
const QString& kBadPassword = AccountForm::kBadPassword;
const QString& kRequestFailed = AccountForm::kRequestFailed;
}  // namespace

PhoneLoginVC::PhoneLoginVC(QObject* parent) : ViewController(parent) {}

// A sign-in still under way ends with the screen (its client is a child): nobody hears its answer.
PhoneLoginVC::~PhoneLoginVC() = default;

// The screen's own layout: background, emblem, the two entry rows, the sign-in button and the
// forgotten-password label, all inside the keyboard-avoiding scroll container.
void PhoneLoginVC::loadView() {
  auto* root = new QWidget;
  root->setObjectName("PhoneLoginVC");
  setView(root);
  const int W = Window::kWidth, H = Window::kHeight;
  PictureLabel::make(root, "bgImageView", QRect(0, 0, W, H), "home_bgView");

  QWidget* form = nullptr;
  m_myScrollView = AccountForm::scrollForm(root, "myScrollView", &form);
  // The ring is 150 wide at y 95 and the icon 90 wide at y 125, so both are centred at y 170.
  PictureLabel::make(form, "roundIV", QRect((W - 150) / 2, 95, 150, 150), "login_round");
  PictureLabel::make(form, "centerIcon", QRect((W - 90) / 2, 125, 90, 90), "login_center_icon");

  m_mobileTextField = AccountForm::fieldRow(form, "mobileTextField", 285, "textField_phone", QStringLiteral("请输入手机号码"));
  m_mobileTextField->setMaxLength(20);
  m_mobileTextField->setInputMethodHints(Qt::ImhDialableCharactersOnly);
  m_pwdTextField = AccountForm::fieldRow(form, "pwdTextField", 285 + kFieldHeight + 16, "textField_lock", QStringLiteral("请输入密码"));
  m_pwdTextField->setMaxLength(40);

  QWidget* pwdBox = m_pwdTextField->parentWidget();
  // Placed inside the password row's box and 22 wide, so it ends 12 points before the box's right
  // edge. It is centred vertically: in a row 44 high it would sit at y 11.
  m_openIV =
      PictureLabel::make(pwdBox, "openIV", QRect(kFormWidth - 34, (kFieldHeight - 22) / 2, 22, 22), "pwd_openeye");

  m_confirmButton = new QPushButton(QStringLiteral("登录"), form);
  m_confirmButton->setObjectName("confirmButton");
  // The button's top is the first row's top plus two row pitches (field height + 16), plus 20
  // more.
  m_confirmButton->setGeometry(kFormLeft, 285 + 2 * (kFieldHeight + 16) + 20, kFormWidth, kFieldHeight);
  m_confirmButton->setFocusPolicy(Qt::NoFocus);
  m_confirmButton->setStyleSheet(
      "QPushButton { border-image: url(:/images/loginBtn_un.png) 4 4 4 4 stretch; color: white; font-size: 17px; }"
      "QPushButton:pressed { border-image: url(:/images/loginBtn_on.png) 4 4 4 4 stretch; }");
  connect(m_confirmButton, &QPushButton::clicked, this, &PhoneLoginVC::loginAction);

  m_forgetLab = new QLabel(QStringLiteral("忘记密码？"), form);
  m_forgetLab->setObjectName("forgetLab");
  // Right-aligned with the form's right edge, 14 points below the bottom of the button.
  m_forgetLab->setGeometry(kFormLeft + kFormWidth - 100, m_confirmButton->geometry().bottom() + 14, 100, 20);
  m_forgetLab->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  m_forgetLab->setStyleSheet("color: rgba(255, 255, 255, 200); font-size: 14px; background: transparent;");

  m_myScrollView->setWidget(form);
  // With the filter on the form, a press on its empty area ends editing (see eventFilter).
  form->installEventFilter(this);
}

void PhoneLoginVC::viewDidLoad() {
  ViewController::viewDidLoad();
  if (NavigationController* nav = navigationController()) nav->setNavigationBarHidden(false, false);
  Appearance::setTextFieldTintColor(Qt::white);
  makeCustomNav();
  // The form is first sized to its content, then stretched to at least the window height, so
  // presses below the content still land on the form.
  m_myScrollView->widget()->adjustSize();
  m_myScrollView->widget()->resize(Window::kWidth, qMax(Window::kHeight, m_myScrollView->widget()->height()));

  for (QLineEdit* field : {m_mobileTextField, m_pwdTextField}) {
    // Return only drops focus in either field; it never submits.
    connect(field, &QLineEdit::returnPressed, this, [this, field] { textFieldShouldReturn(field); });
    field->installEventFilter(this);
  }
  m_pwdTextField->setEchoMode(QLineEdit::Password);
  addGestureForIcon();
}

void PhoneLoginVC::viewWillAppear(bool animated) {
  ViewController::viewWillAppear(animated);
  // The chooser hides the bar whenever it shows; this screen wants it back.
  if (NavigationController* nav = navigationController()) nav->setNavigationBarHidden(false, false);
}

void PhoneLoginVC::makeCustomNav() {
  CustomNav::setBarBackground(this, CustomNav::halfCapBarBackground("nav_bg"));
  CustomNav::setBackButton(this, [this] { backAction(); });
  CustomNav::setTitlePicture(this, "nav_kelvor", QSize(100, 20));
}

void PhoneLoginVC::addGestureForIcon() {
  for (QLabel* tappable : {m_forgetLab, m_openIV}) {
    tappable->setCursor(Qt::PointingHandCursor);
    tappable->installEventFilter(this);
  }
}

bool PhoneLoginVC::eventFilter(QObject* watched, QEvent* event) {
  // Only a released left button counts as a tap. The event is consumed, so the label does nothing
  // more with it.
  if (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
    if (watched == m_forgetLab) {
      forgetPassWord();
      return true;
    }
    if (watched == m_openIV) {
      tapShowPwd();
      return true;
    }
  }
  // Only presses whose target is the form widget itself count here, not presses on its children.
  // The event still goes on to the base filter.
  if (event->type() == QEvent::MouseButtonPress && m_myScrollView && watched == m_myScrollView->widget()) {
    endEditing();  // a touch outside the fields
  }
  if (event->type() == QEvent::FocusIn && (watched == m_mobileTextField || watched == m_pwdTextField)) {
    // Scrolls the field's row box, not the field alone, into view, with 24 points of margin above
    // and below.
    m_myScrollView->ensureWidgetVisible(static_cast<QWidget*>(watched)->parentWidget(), 0, 24);
  }
  return ViewController::eventFilter(watched, event);
}

void PhoneLoginVC::tapShowPwd() {
  // The flag, the echo mode and the icon change together, so the next tap undoes exactly this one.
  m_isShowPwd = !m_isShowPwd;
  AccountForm::showPassword(m_pwdTextField, m_openIV, m_isShowPwd);
}

bool PhoneLoginVC::textFieldShouldReturn(QLineEdit* textField) {
  if (textField) textField->clearFocus();
  return true;
}

void PhoneLoginVC::endEditing() {
  for (QLineEdit* field : {m_mobileTextField, m_pwdTextField})
    if (field && field->hasFocus()) field->clearFocus();
}

void PhoneLoginVC::backAction() {
  if (NavigationController* nav = navigationController()) nav->popViewControllerAnimated(true);
}

void PhoneLoginVC::forgetPassWord() {
  if (NavigationController* nav = navigationController()) nav->pushViewController(new ForgetPasswordVC, true);
}

void PhoneLoginVC::showAlert(const QString& message) { AccountForm::alert(message); }

void PhoneLoginVC::loginAction() {
  view();
  endEditing();
  // One sign-in at a time: a second press while the first is answered would sign in twice.
  if (m_request) return;
  // The checks stop at the first failure, in this order. For example, an empty password with a bad
  // mobile number reports only the mobile.
  if (!Helpers::isExistNetWork()) return showAlert(kNoNetwork);
  const QString mobile = m_mobileTextField->text();
  const QString password = m_pwdTextField->text();
  if (!Helpers::justMobile(mobile)) return showAlert(kBadMobile);
  // An empty password gets its own message before the format check would reject it.
  if (password.isEmpty()) return showAlert(kEmptyPassword);
  if (!Helpers::justPassword(password)) return showAlert(kBadPassword);

  // A client of its own: this request carries no session fields. As this screen's child it
  // takes its callbacks with it when the screen goes.
  auto* client = new HttpClient(this);
  // Set before posting, so a press during the request is turned away by the check above.
  m_request = client;
  const QVariantMap fields{
      {"mobile", mobile},
      {"password", password},
      {"iphone_token", UserDefaults::standard().string("UUID")},
  };
  // Runs first in both callbacks. It frees the client once the callback returns and clears
  // m_request, so a later press can send again even after an alert.
  auto finished = [this, client] {
    client->deleteLater();
    m_request = nullptr;
  };
  client->post(
      ServerConfig::urlFor(kLoginPath), fields,
      [this, finished, mobile, password](const QVariant& reply) {
        finished();
        // The typed entries are passed on because the registration branch needs them.
        handleLoginReply(reply, mobile, password);
      },
      [this, finished](const HttpError& error) {
        // The error detail goes only to the log; the user sees the generic failure message.
        qCWarning(lcNet).noquote() << "phone sign-in failed:" << error.description();
        finished();
        showAlert(kRequestFailed);
      });
}

void PhoneLoginVC::handleLoginReply(const QVariant& reply, const QString& mobile, const QString& password) {
  // Anything but a dictionary with a known numeric "code" is a reply the app cannot use.
  const QVariantMap r = JsonReply::object(reply);
  const QVariant code = r.value("code");
  // Code 3: the number has no account, so the typed mobile and password start SMS-code
  // registration.
  if (JsonReply::numberEquals(code, 3)) {
    auto* verify = new VerifyCodeVC;
    verify->setMobileStr(mobile);
    verify->setRegisterPwdStr(password);
    verify->setAType(VerifyCodeVC::kRegister);
    if (NavigationController* nav = navigationController()) nav->pushViewController(verify, true);
    else delete verify;
    return;
  }
  if (JsonReply::numberEquals(code, 1)) {
    // On success this screen goes away with the old root; nothing of it is touched afterwards.
    if (!PhoneSignInCompletion::finish(r)) showAlert(kRequestFailed);
    return;
  }
  if (JsonReply::numberEquals(code, 0)) {
    const QString msg = JsonReply::text(r.value("msg"));
    // Code 0 shows the server's message; a blank one, such as "  ", falls back to the generic
    // failure.
    return showAlert(msg.trimmed().isEmpty() ? kRequestFailed : msg);
  }
  // Any other code, or a reply with no numeric code, gets the generic failure.
  showAlert(kRequestFailed);
}
