#pragma once

#include "platform/net/HttpClient.h"
#include "platform/ui/ViewController.h"

#include <QPointer>
#include <QString>
#include <QVariant>

class QLabel;
class QLineEdit;
class QPushButton;

namespace platform {
class KeyboardToolbar;
}

// The SMS-code screen of registration (aType 0: the number and password typed on the phone
// sign-in screen) and password reset (aType 1: a new password typed here). It asks the server
// for a code as it loads, counts down until another may be asked for, and confirms with the
// typed code; a confirmed registration or reset signs the user in at once.
class VerifyCodeVC : public platform::ViewController {
  Q_OBJECT
public:
  static constexpr qint64 kRegister = 0;
  static constexpr qint64 kReset = 1;
  static constexpr const char* kCodePath = "/app/user/mobile";
  static constexpr const char* kRegisterPath = "/app/user/regist";
  static constexpr const char* kResetPath = "/app/user/forget";

  explicit VerifyCodeVC(QObject* parent = nullptr);
  ~VerifyCodeVC() override;

  QString mobileStr() const { return m_mobileStr; }
  void setMobileStr(const QString& s) { m_mobileStr = s; }
  QString registerPwdStr() const { return m_registerPwdStr; }
  void setRegisterPwdStr(const QString& s) { m_registerPwdStr = s; }
  qint64 aType() const { return m_aType; }
  void setAType(qint64 t) { m_aType = t; }

  QLabel* phoneLab() const { return m_phoneLab; }
  QLineEdit* codeTextField() const { return m_codeTextField; }
  QPushButton* resendBtn() const { return m_resendBtn; }
  QPushButton* confirmBtn() const { return m_confirmBtn; }
  QLabel* pwdBackImg() const { return m_pwdBackImg; }
  QLabel* pwdLeftImg() const { return m_pwdLeftImg; }
  QLabel* pwdRightImg() const { return m_pwdRightImg; }
  platform::KeyboardToolbar* keyboardToolbar() const { return m_keyboardToolbar; }
  QLineEdit* pwdTextFiwld() const { return m_pwdTextFiwld; }
  bool isShowPwd() const { return m_isShowPwd; }

  void reSendMessageCode();
  void confirmBtnClick();
  void taoToShowPswd();
  void backAction();

  // The code as typed, read the way a number is read: leading white space and a sign allowed,
  // reading stops at the first other character, no digits give "0". Leading zeros are kept:
  // they are part of the code.
  static QString codeFromText(const QString& text);

protected:
  void loadView() override;
  void viewDidLoad() override;
  // The code field takes the keyboard: the code is what the user came to type.
  void viewDidAppear(bool animated) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void setUpUI();
  void makeCustomNav();
  void getVerificationcode();
  void startCountdown();
  void endEditing();
  void handleConfirmReply(const QVariant& reply);

  QString m_mobileStr;
  QString m_registerPwdStr;
  qint64 m_aType = kRegister;
  QLabel* m_phoneLab = nullptr;
  QLabel* m_codeIcon = nullptr;
  QLineEdit* m_codeTextField = nullptr;
  QPushButton* m_resendBtn = nullptr;
  QPushButton* m_confirmBtn = nullptr;
  QLabel* m_pwdBackImg = nullptr;
  QLabel* m_pwdLeftImg = nullptr;
  QLabel* m_pwdRightImg = nullptr;
  platform::KeyboardToolbar* m_keyboardToolbar = nullptr;
  QLineEdit* m_pwdTextFiwld = nullptr;
  bool m_isShowPwd = false;
  bool m_countingDown = false;
  QPointer<platform::HttpClient> m_codeRequest;
  QPointer<platform::HttpClient> m_confirmRequest;
};
