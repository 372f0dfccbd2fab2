#pragma once

#include "platform/ui/ViewController.h"

// The password-reset screen. For now it only leads back; the reset form comes with the
// registration work.
class ForgetPasswordVC : public platform::ViewController {
  Q_OBJECT
public:
  explicit ForgetPasswordVC(QObject* parent = nullptr);
  void backAction();

protected:
  void viewDidLoad() override;
};
