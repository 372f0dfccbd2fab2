#pragma once

#include "platform/ui/ViewController.h"

#include <QString>

// The SMS-code screen of registration (aType 0) and password reset (aType 1). For now it
// carries the number and password it was opened with and leads back; the code request and
// confirmation come with the registration work.
class VerifyCodeVC : public platform::ViewController {
  Q_OBJECT
public:
  static constexpr qint64 kRegister = 0;
  static constexpr qint64 kReset = 1;

  explicit VerifyCodeVC(QObject* parent = nullptr);

  QString mobileStr() const { return m_mobileStr; }
  void setMobileStr(const QString& s) { m_mobileStr = s; }
  QString registerPwdStr() const { return m_registerPwdStr; }
  void setRegisterPwdStr(const QString& s) { m_registerPwdStr = s; }
  qint64 aType() const { return m_aType; }
  void setAType(qint64 t) { m_aType = t; }

  void backAction();

protected:
  void viewDidLoad() override;

private:
  QString m_mobileStr;
  QString m_registerPwdStr;
  qint64 m_aType = kRegister;
};
