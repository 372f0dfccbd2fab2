/*
 * First step of a password reset: a phone number field and a next button over a background
 * picture. loadView builds the widgets and watches the root view; viewDidLoad then connects them
 * and sets up the navigation bar, so it relies on the fields loadView made. On confirm, the
 * network and the number are checked, and a valid number goes to a VerifyCodeVC in reset mode,
 * pushed onto the navigation stack.
 */
#include "accounts/ForgetPasswordVC.h"

#include "accounts/AccountForm.h"
#include "accounts/VerifyCodeVC.h"
#include "common/CustomNav.h"
#include "common/Helpers.h"
#include "common/PictureLabel.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"

#include <QEvent>
#include <QLineEdit>
#include <QPushButton>

using namespace platform;

ForgetPasswordVC::ForgetPasswordVC(QObject* parent) : ViewController(parent) {}

void ForgetPasswordVC::loadView() {
  auto* root = new QWidget;
  root->setObjectName("ForgetPasswordVC");
  setView(root);
  PictureLabel::make(root, "bgImageView", QRect(0, 0, Window::kWidth, Window::kHeight), "home_bgView");
  // The field row is 44 px tall, so the button at top 240 sits 36 px below it.
  m_phoneTextField = AccountForm::fieldRow(root, "phoneTextField", 160, "textField_phone", QStringLiteral("请输入手机号码"));
  m_phoneTextField->setMaxLength(20);
  m_phoneTextField->setInputMethodHints(Qt::ImhDialableCharactersOnly);
  m_confirmButton = AccountForm::roundButton(root, "confirmButton", QStringLiteral("下一步"), 240);
  // The filter lets eventFilter see presses on the root itself, which end editing.
  root->installEventFilter(this);
}

void ForgetPasswordVC::viewDidLoad() {
  ViewController::viewDidLoad();
  connect(m_phoneTextField, &QLineEdit::editingFinished, m_phoneTextField, [this] { m_phoneTextField->clearFocus(); });
  makeCustomNav();
  Appearance::setTextFieldTintColor(Qt::white);
  connect(m_confirmButton, &QPushButton::clicked, this, &ForgetPasswordVC::confirmBtnClick);
}

void ForgetPasswordVC::makeCustomNav() {
  CustomNav::setBackButton(this, [this] { backAction(); });
  CustomNav::setTitlePicture(this, "nav_kelvor", QSize(100, 20));
}

bool ForgetPasswordVC::eventFilter(QObject* watched, QEvent* event) {
  // A touch outside the field ends editing.
  if (watched == view() && event->type() == QEvent::MouseButtonPress) m_phoneTextField->clearFocus();
  return ViewController::eventFilter(watched, event);
}

void ForgetPasswordVC::confirmBtnClick() {
  view();
  m_phoneTextField->clearFocus();
  // Returning the alert's result ends the handler, so a failed check shows its message and pushes
  // no screen.
  if (!Helpers::isExistNetWork()) return AccountForm::alert(AccountForm::kNoNetwork);
  const QString mobile = m_phoneTextField->text();
  if (!Helpers::justMobile(mobile)) return AccountForm::alert(AccountForm::kBadMobile);
  // The verify screen is created without a parent; when there is no navigation controller to take
  // it, it is deleted so it does not leak.
  auto* verify = new VerifyCodeVC;
  verify->setMobileStr(mobile);
  verify->setAType(VerifyCodeVC::kReset);
  if (NavigationController* nav = navigationController()) nav->pushViewController(verify, true);
  else delete verify;
}

void ForgetPasswordVC::backAction() {
  // Without a navigation controller the back button does nothing.
  if (NavigationController* nav = navigationController()) nav->popViewControllerAnimated(true);
}
