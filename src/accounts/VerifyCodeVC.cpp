/*
 * Builds the SMS-code screen in code and drives its two server requests. viewDidLoad asks for a
 * code at once, a code answer of 1 starts a countdown that keeps the resend button disabled, and
 * the confirm button posts the typed code with a password to the register or reset path chosen by
 * m_aType. The layout is built for the reset case; for registration the password row is hidden and
 * the confirm button moved up under the resend button. Two QPointer fields and the countdown flag
 * keep at most one code request and one confirmation in flight.
 */
#include "accounts/VerifyCodeVC.h"

#include "platform/ui/KeyboardToolbar.h"

#include "accounts/AccountForm.h"
#include "accounts/PhoneSignInCompletion.h"
#include "app/ServerConfig.h"
#include "common/CustomNav.h"
#include "common/Helpers.h"
#include "common/PictureLabel.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/JsonReply.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/Image.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PlainText.h"
#include "platform/ui/Window.h"

#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>

using namespace platform;

namespace {
constexpr int kCodeTop = 160;
constexpr int kResendWidth = 110;
constexpr int kGap = 10;
// The password row starts 16 below the bottom of the code row, which begins at 160.
constexpr int kPasswordTop = kCodeTop + AccountForm::kFieldHeight + 16;
}  // namespace

VerifyCodeVC::VerifyCodeVC(QObject* parent) : ViewController(parent) {}

// Requests still out end with the screen (their clients are children): nobody hears them.
VerifyCodeVC::~VerifyCodeVC() = default;

void VerifyCodeVC::loadView() {
  auto* root = new QWidget;
  root->setObjectName("VerifyCodeVC");
  setView(root);
  const int W = Window::kWidth, H = Window::kHeight;
  PictureLabel::make(root, "bgImageView", QRect(0, 0, W, H), "home_bgView");

  m_phoneLab = PlainText::label(QString(), root);
  m_phoneLab->setObjectName("phoneLab");
  m_phoneLab->setGeometry(0, 100, W, 24);
  m_phoneLab->setAlignment(Qt::AlignCenter);
  m_phoneLab->setStyleSheet("color: white; font-size: 17px; background: transparent;");

  // The code row: the field in a box, the resend button beside it.
  const int codeWidth = AccountForm::kWidth - kResendWidth - kGap;
  // The field's box, the 10-point gap and the 110-point resend button together fill the form
  // width, which is why the button is placed at kLeft + codeWidth + kGap.
  m_codeTextField =
      AccountForm::fieldRow(root, "codeTextField", kCodeTop, QString(), QStringLiteral("验证码"), codeWidth);
  // Room for the reset's shift of 35 points and growth of 35 inside the box.
  m_codeTextField->setGeometry(8, 4, codeWidth - 16 - 2 * 35, AccountForm::kFieldHeight - 8);
  m_codeTextField->setMaxLength(12);
  m_codeTextField->setInputMethodHints(Qt::ImhDigitsOnly);
  // fieldRow was given no picture name, so its icon label is looked up by name and given the code
  // picture here.
  m_codeIcon = m_codeTextField->parentWidget()->findChild<QLabel*>("icon");
  m_codeIcon->setPixmap(Image::named("textField_code"));
  m_resendBtn = new QPushButton(QStringLiteral("获取验证码"), root);
  m_resendBtn->setObjectName("resendBtn");
  m_resendBtn->setGeometry(AccountForm::kLeft + codeWidth + kGap, kCodeTop, kResendWidth, AccountForm::kFieldHeight);
  m_resendBtn->setFocusPolicy(Qt::NoFocus);

  // The new-password row (reset only).
  m_pwdTextFiwld = AccountForm::fieldRow(root, "pwdTextFiwld", kPasswordTop, "textField_lock",
                                         QStringLiteral("请输入新密码"));
  m_pwdTextFiwld->setMaxLength(40);
  m_keyboardToolbar = new KeyboardToolbar({m_codeTextField, m_pwdTextFiwld}, root);
  QWidget* pwdBox = m_pwdTextFiwld->parentWidget();
  // The back picture fills the whole box and is lowered so it draws behind the field and its icon.
  m_pwdBackImg = PictureLabel::make(pwdBox, "pwdBackImg", pwdBox->rect());
  m_pwdBackImg->lower();
  m_pwdLeftImg = pwdBox->findChild<QLabel*>("icon");
  m_pwdLeftImg->setObjectName("pwdLeftImg");
  // The eye picture is 22 by 22, 34 from the box's right edge and centred in its height by
  // (kFieldHeight - 22) / 2.
  m_pwdRightImg = PictureLabel::make(pwdBox, "pwdRightImg",
                                     QRect(AccountForm::kWidth - 34, (AccountForm::kFieldHeight - 22) / 2, 22, 22),
                                     "pwd_openeye");

  m_confirmBtn = AccountForm::roundButton(root, "confirmBtn", QStringLiteral("确定"), kPasswordTop + 80);
}

void VerifyCodeVC::viewDidLoad() {
  ViewController::viewDidLoad();
  makeCustomNav();
  setUpUI();
  // The label is filled only here, so setMobileStr has to be called before the view loads.
  PlainText::set(m_phoneLab, m_mobileStr);
  Appearance::setTextFieldTintColor(Qt::white);
  // The request uses m_mobileStr and m_aType, so both must be set before the screen loads.
  getVerificationcode();
  // Any type other than kReset is laid out as registration.
  if (m_aType == kReset) {
    // The reset's code field leaves room for its icon.
    QRect g = m_codeTextField->geometry();
    // Worked through: the field starts at x 8 with width codeWidth - 86; after the move it runs
    // from x 43 to codeWidth - 8, keeping the same 8-point margin on the right.
    m_codeTextField->setGeometry(g.x() + 35, g.y(), g.width() + 35, g.height());
  } else {
    m_codeIcon->hide();
    m_pwdBackImg->hide();
    m_pwdLeftImg->hide();
    m_pwdRightImg->hide();
    m_pwdTextFiwld->hide();
    m_pwdTextFiwld->parentWidget()->hide();
    QRect g = m_confirmBtn->geometry();
    // QRect::bottom() is top + height - 1, so the + 1 gives the row's real bottom edge. A row at
    // 160 of height h ends at 160 + h, and the button's top becomes 200 + h.
    g.moveTop(m_resendBtn->geometry().bottom() + 1 + 40);
    m_confirmBtn->setGeometry(g);
  }
}

void VerifyCodeVC::viewDidAppear(bool animated) {
  ViewController::viewDidAppear(animated);
  m_codeTextField->setFocus(Qt::OtherFocusReason);
}

void VerifyCodeVC::makeCustomNav() {
  // The bar keeps the picture the phone sign-in screen gave it.
  CustomNav::setBackButton(this, [this] { backAction(); });
  CustomNav::setTitlePicture(this, "nav_kelvor", QSize(100, 20));
}

void VerifyCodeVC::setUpUI() {
  m_resendBtn->setStyleSheet(
      "QPushButton { border-image: url(:/images/textField_back.png) 2 2 2 2 stretch; color: white; font-size: 14px; }"
      "QPushButton:disabled { color: rgba(255, 255, 255, 140); }");
  connect(m_resendBtn, &QPushButton::clicked, this, &VerifyCodeVC::reSendMessageCode);
  connect(m_confirmBtn, &QPushButton::clicked, this, &VerifyCodeVC::confirmBtnClick);
  m_pwdTextFiwld->setEchoMode(QLineEdit::Password);
  for (QLineEdit* field : {m_codeTextField, m_pwdTextFiwld})
    connect(field, &QLineEdit::editingFinished, field, [field] { field->clearFocus(); });
  m_pwdRightImg->setCursor(Qt::PointingHandCursor);
  // Clicks on the eye label arrive through eventFilter.
  m_pwdRightImg->installEventFilter(this);
}

bool VerifyCodeVC::eventFilter(QObject* watched, QEvent* event) {
  // Only a left-button release toggles; returning true keeps the label from handling that release
  // as well.
  if (watched == m_pwdRightImg && event->type() == QEvent::MouseButtonRelease &&
      static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
    taoToShowPswd();
    return true;
  }
  return ViewController::eventFilter(watched, event);
}

void VerifyCodeVC::taoToShowPswd() {
  // The flag flips before the call, so the first click passes true.
  m_isShowPwd = !m_isShowPwd;
  AccountForm::showPassword(m_pwdTextFiwld, m_pwdRightImg, m_isShowPwd);
}

void VerifyCodeVC::backAction() {
  if (NavigationController* nav = navigationController()) nav->popViewControllerAnimated(true);
}

void VerifyCodeVC::reSendMessageCode() { getVerificationcode(); }

void VerifyCodeVC::getVerificationcode() {
  // One code request at a time, and none while the countdown runs: each press would send
  // another SMS.
  if (m_codeRequest || m_countingDown) return;
  // With no network an alert is shown and nothing is sent.
  if (!Helpers::isExistNetWork()) return AccountForm::alert(AccountForm::kNoNetwork);
  QVariantMap fields{{"mobile", m_mobileStr}};
  // is_find is only sent for a reset.
  if (m_aType == kReset) fields.insert("is_find", 1);
  auto* client = new HttpClient(this);
  // This guard is never cleared by hand: the QPointer turns null once deleteLater removes the
  // client, and only then can another code be asked for.
  m_codeRequest = client;
  client->post(
      ServerConfig::urlFor(kCodePath), fields,
      [this, client](const QVariant& reply) {
        client->deleteLater();
        const QVariantMap r = JsonReply::object(reply);
        qCDebug(lcNet).noquote() << "responseObject ->" << JsonReply::text(r.value("msg"));
        // The message is logged first; a reply that is not a dictionary then gets neither a
        // countdown nor an alert.
        if (reply.typeId() != QMetaType::QVariantMap) return;
        // Any other code, a missing one included, gets the failure alert.
        if (JsonReply::numberEquals(r.value("code"), 1)) {
          startCountdown();
        } else {
          AccountForm::alert(QStringLiteral("验证码发送失败"));
        }
      },
      [client](const HttpError& error) {
        client->deleteLater();
        qCWarning(lcNet).noquote() << error.description();
      });
}

void VerifyCodeVC::startCountdown() {
  // Set before the countdown begins, so presses made during it return early in
  // getVerificationcode.
  m_countingDown = true;
  // The first callback ends the countdown and re-enables the button; the second shows the
  // remaining text and keeps the button disabled.
  Helpers::verificationCode(
      [this] {
        m_countingDown = false;
        m_resendBtn->setEnabled(true);
        m_resendBtn->setText(QStringLiteral("重新发送"));
      },
      [this](const QString& left) {
        m_resendBtn->setEnabled(false);
        m_resendBtn->setText(left + " s");
      },
      this);
}

QString VerifyCodeVC::codeFromText(const QString& text) {
  // Examples: " -0123abc" gives "-0123", "+42" gives "42", "abc" and a lone "-" give "0".
  qsizetype i = 0;
  while (i < text.size() && text.at(i).isSpace()) ++i;
  QString sign;
  if (i < text.size() && (text.at(i) == '+' || text.at(i) == '-')) sign = text.at(i++);
  const qsizetype start = i;
  while (i < text.size() && text.at(i) >= '0' && text.at(i) <= '9') ++i;
  if (i == start) return "0";
  // A plus sign is dropped; a minus sign is kept in front of the digits.
  return (sign == "-" ? sign : QString()) + text.mid(start, i - start);
}

void VerifyCodeVC::endEditing() {
  for (QLineEdit* field : {m_codeTextField, m_pwdTextFiwld})
    if (field->hasFocus()) field->clearFocus();
}

void VerifyCodeVC::confirmBtnClick() {
  view();
  // The code is read before the fields lose focus.
  const QString code = codeFromText(m_codeTextField->text());
  endEditing();
  if (!Helpers::isExistNetWork()) return AccountForm::alert(AccountForm::kNoNetwork);
  // One confirmation at a time: two answers would sign in twice.
  if (m_confirmRequest) return;
  // Registration sends the password handed over by setRegisterPwdStr; a reset reads and checks the
  // one typed here.
  QString password = m_registerPwdStr;
  QString path = kRegisterPath;
  if (m_aType == kReset) {
    password = m_pwdTextFiwld->text();
    if (!Helpers::justPassword(password)) return AccountForm::alert(AccountForm::kBadPassword);
    path = kResetPath;
  }
  const QVariantMap fields{{"mobile", m_mobileStr},
                           {"password", password},
                           {"code", code},
                           {"iphone_token", UserDefaults::standard().string("UUID")}};
  auto* client = new HttpClient(this);
  m_confirmRequest = client;
  client->post(
      ServerConfig::urlFor(path), fields,
      [this, client](const QVariant& reply) {
        client->deleteLater();
        // Cleared before handling, so a press can send again without waiting for deleteLater to
        // null the pointer.
        m_confirmRequest = nullptr;
        handleConfirmReply(reply);
      },
      [this, client](const HttpError& error) {
        client->deleteLater();
        m_confirmRequest = nullptr;
        qCWarning(lcNet).noquote() << error.description();
      });
}

void VerifyCodeVC::handleConfirmReply(const QVariant& reply) {
  // A reply that is not a dictionary is dropped without an alert.
  if (reply.typeId() != QMetaType::QVariantMap) return;
  const QVariantMap r = reply.toMap();
  if (JsonReply::numberEquals(r.value("code"), 1)) {
    // On success this screen goes away with the old root; nothing of it is touched afterwards.
    if (!PhoneSignInCompletion::finish(r)) AccountForm::alert(AccountForm::kRequestFailed);
    return;
  }
  // Codes other than 1 and 0 show nothing.
  if (JsonReply::numberEquals(r.value("code"), 0)) {
    const QString msg = JsonReply::text(r.value("msg"));
    AccountForm::alert(msg.trimmed().isEmpty() ? AccountForm::kRequestFailed : msg);
  }
}
