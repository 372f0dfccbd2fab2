/*
 * Lets a signed-in user change the password. loadView builds a scrollable form with two masked
 * password rows and a commit button, and viewDidLoad sizes it and hooks up the return keys and
 * focus. commitBtn checks the entries and posts them through NetworkManager; m_committing blocks a
 * second post until the final callback. handleReply shows the server's verdict. On success it
 * stores the new credentials when the reply carries a whole account, and it pops the screen after
 * kCloseDelayMs if the screen is still on top.
 */
#include "accounts/ResetPasswordVC.h"

#include "accounts/AccountForm.h"
#include "accounts/PhoneSignInCompletion.h"
#include "app/AppConfig.h"
#include "app/NetworkManager.h"
#include "common/CustomNav.h"
#include "common/Helpers.h"
#include "common/PictureLabel.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Scheduler.h"
#include "platform/net/JsonReply.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"

#include <QEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>

using namespace platform;

ResetPasswordVC::ResetPasswordVC(QObject* parent) : ViewController(parent) {}

void ResetPasswordVC::loadView() {
  auto* root = new QWidget;
  root->setObjectName("ResetPasswordVC");
  setView(root);
  const int W = Window::kWidth, H = Window::kHeight;
  PictureLabel::make(root, "bgImageView", QRect(0, 0, W, H), "home_bgView");

  QWidget* form = nullptr;
  m_bgScrollView = AccountForm::scrollForm(root, "bgScrollView", &form);
  // The rows sit at y 140 and one pitch (field height + 16) lower. The button comes a further
  // pitch plus 24 below the second row's top.
  m_oldPwdTF = AccountForm::fieldRow(form, "oldPwdTF", 140, "textField_lock", QStringLiteral("请输入旧密码"));
  m_nowPwdTF = AccountForm::fieldRow(form, "nowPwdTF", 140 + AccountForm::kFieldHeight + 16, "textField_lock",
                                     QStringLiteral("请输入新密码"));
  for (QLineEdit* field : {m_oldPwdTF, m_nowPwdTF}) {
    field->setEchoMode(QLineEdit::Password);
    // Both fields have the same 40-character limit as the sign-in form's password field.
    field->setMaxLength(40);
  }
  m_commitButton = AccountForm::roundButton(form, "commitButton", QStringLiteral("确认修改"),
                                            140 + 2 * (AccountForm::kFieldHeight + 16) + 24);
  connect(m_commitButton, &QPushButton::clicked, this, &ResetPasswordVC::commitBtn);
  m_bgScrollView->setWidget(form);
}

void ResetPasswordVC::viewDidLoad() {
  ViewController::viewDidLoad();
  makeCustomNav();
  m_bgScrollView->widget()->adjustSize();
  // Sized like the sign-in form: first to its content, then to at least the window height.
  m_bgScrollView->widget()->resize(Window::kWidth, qMax(Window::kHeight, m_bgScrollView->widget()->height()));
  Appearance::setTextFieldTintColor(Qt::white);
  for (QLineEdit* field : {m_oldPwdTF, m_nowPwdTF}) {
    connect(field, &QLineEdit::returnPressed, this, [this, field] { textFieldShouldReturn(field); });
    field->installEventFilter(this);
  }
}

void ResetPasswordVC::makeCustomNav() {
  CustomNav::setBackButton(this, [this] { backAction(); });
  CustomNav::setTitlePicture(this, "nav_kelvor", QSize(100, 20));
  CustomNav::setBarBackground(this, CustomNav::barBackground("home_nav_bg", QMargins(2, 2, 2, 2)));
}

bool ResetPasswordVC::eventFilter(QObject* watched, QEvent* event) {
  // The focused field stays above the keyboard.
  if (event->type() == QEvent::FocusIn && (watched == m_oldPwdTF || watched == m_nowPwdTF))
    m_bgScrollView->ensureWidgetVisible(static_cast<QWidget*>(watched)->parentWidget(), 0, 24);
  return ViewController::eventFilter(watched, event);
}

bool ResetPasswordVC::textFieldShouldReturn(QLineEdit* textField) {
  // Return in the old-password field moves focus to the new-password field; return in the new one
  // only drops focus and does not commit.
  if (textField == m_oldPwdTF) m_nowPwdTF->setFocus();
  else if (textField) textField->clearFocus();
  return true;
}

void ResetPasswordVC::endEditing() {
  for (QLineEdit* field : {m_oldPwdTF, m_nowPwdTF})
    if (field->hasFocus()) field->clearFocus();
}

void ResetPasswordVC::backAction() {
  if (NavigationController* nav = navigationController()) nav->popViewControllerAnimated(true);
}

void ResetPasswordVC::commitBtn() {
  view();
  endEditing();
  // The checks stop at the first failure, in this order: network, empty old password, empty new
  // password, then the new password's format. The old password is only checked for being
  // non-empty.
  if (!Helpers::isExistNetWork()) return AccountForm::alert(AccountForm::kNoNetwork);
  const QString oldPassword = m_oldPwdTF->text();
  const QString newPassword = m_nowPwdTF->text();
  if (oldPassword.isEmpty()) return AccountForm::alert(QStringLiteral("请输入您的旧密码"));
  if (newPassword.isEmpty()) return AccountForm::alert(QStringLiteral("请输入您的新密码"));
  if (!Helpers::justPassword(newPassword))
    return AccountForm::alert(QStringLiteral("请输入6～20位且不包含特殊字符的新密码"));
  // One change at a time: a second one would go out with an old password no longer right.
  if (m_committing) return;
  // Set before posting. The checks above still show their alerts while a change is pending; only
  // the post is held back.
  m_committing = true;
  // The final callback clears the flag whatever its boolean says. A failed request is only logged,
  // with no alert.
  NetworkManager::shareInstance().postURL(
      kSetPwdPath, {{"old_password", oldPassword}, {"new_password", newPassword}},
      [this](const QVariantMap& reply) { handleReply(reply); },
      [](const HttpError& error) { qCWarning(lcNet).noquote() << "修改密码error->" + error.description(); }, this,
      [this](bool) { m_committing = false; });
}

void ResetPasswordVC::handleReply(const QVariantMap& reply) {
  // Any code but 1 shows the server's message, or the generic failure when that message is blank.
  if (!JsonReply::numberEquals(reply.value("code"), 1)) {
    const QString msg = JsonReply::text(reply.value("msg"));
    return AccountForm::alert(msg.trimmed().isEmpty() ? AccountForm::kRequestFailed : msg);
  }
  // The success message is shown whether or not the reply carries an account to store.
  AccountForm::alert(QStringLiteral("密码修改成功"));
  // The stored credentials are replaced only by a whole set: a reply without them keeps the
  // ones the user is signed in with.
  if (const auto account = PhoneSignInCompletion::accountFromReply(reply)) {
    AppConfig::shareInstance().setMobile(account->mobile, account->password, account->uid, account->session);
  } else {
    qCWarning(lcNet) << "password changed, but the reply carries no usable account; stored one kept";
  }
  // Closes 1500 ms after the message. If the user has gone back or pushed another screen
  // meanwhile, this screen is not on top and nothing is popped.
  Scheduler::instance().after(kCloseDelayMs, [this] {
    // Gone back already: nothing of the stack is touched.
    NavigationController* nav = navigationController();
    if (nav && nav->topViewController() == this) nav->popViewControllerAnimated(true);
  }, this);
}
