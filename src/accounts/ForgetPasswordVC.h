#pragma once

#include "platform/ui/ViewController.h"

class QLineEdit;
class QPushButton;

// The forgotten-password screen: takes the number whose password is to be reset and opens the
// SMS-code screen for it. It makes no request itself.
class ForgetPasswordVC : public platform::ViewController {
  Q_OBJECT
public:
  explicit ForgetPasswordVC(QObject* parent = nullptr);

  QLineEdit* phoneTextField() const { return m_phoneTextField; }
  QPushButton* confirmButton() const { return m_confirmButton; }

  void confirmBtnClick();
  void backAction();

protected:
  void loadView() override;
  void viewDidLoad() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void makeCustomNav();

  QLineEdit* m_phoneTextField = nullptr;
  QPushButton* m_confirmButton = nullptr;
};
