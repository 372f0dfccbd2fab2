#pragma once

#include "platform/ui/ViewController.h"

class QPushButton;

// The sign-in chooser. For now it offers the phone-number sign-in only; the WeChat and Weibo
// buttons come with their sign-in work.
class GuideLoginVC : public platform::ViewController {
  Q_OBJECT
public:
  explicit GuideLoginVC(QObject* parent = nullptr);

  QPushButton* PhoneLoginButton() const { return m_phoneLoginButton; }
  void PhoneLoginBtnAction();

protected:
  void loadView() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;

private:
  QPushButton* m_phoneLoginButton = nullptr;
};
