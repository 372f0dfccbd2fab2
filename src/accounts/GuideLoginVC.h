#pragma once

#include "platform/ui/ViewController.h"

#include <QString>

class QLabel;
class QPushButton;

// The sign-in chooser, root of the signed-out stack: the phone-number sign-in, WeChat (only
// where a WeChat client is installed) and Weibo. For the two services it only sends the
// request; the application delegate finishes the sign-in. Loading it marks the user signed out,
// unless told to keep the stored sign-in.
class GuideLoginVC : public platform::ViewController {
  Q_OBJECT
public:
  // Where the Weibo button sits when it is alone: the middle of the screen.
  static constexpr int kSocialButtonSide = 50;

  explicit GuideLoginVC(QObject* parent = nullptr);

  // Set before the view loads: the chooser then leaves the stored login type as it is. A start
  // that could not read the keyring shows it so, and the next start that can is signed in.
  void setKeepsStoredSignIn(bool keeps) { m_keepsStoredSignIn = keeps; }

  QPushButton* PhoneLoginButton() const { return m_phoneLoginButton; }
  QPushButton* WXLoginButton() const { return m_wxLoginButton; }
  QPushButton* WBLoginButton() const { return m_wbLoginButton; }
  QLabel* centerIcon() const { return m_centerIcon; }
  QLabel* roundIV() const { return m_roundIV; }
  QLabel* orLab() const { return m_orLab; }

  void PhoneLoginBtnAction();
  void WXLoginBtnAction();
  void WBLoginBtnAction();
  void ssoSinaWeiBo();

  // A sign-in request's state: random, so an answer cannot be forged by guessing it.
  static QString newRequestState();

protected:
  void loadView() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;

private:
  void initCustomView();
  void sendWeChatRequest();

  QPushButton* m_phoneLoginButton = nullptr;
  QPushButton* m_wxLoginButton = nullptr;
  QPushButton* m_wbLoginButton = nullptr;
  QLabel* m_centerIcon = nullptr;
  QLabel* m_roundIV = nullptr;
  QLabel* m_orLab = nullptr;
  bool m_keepsStoredSignIn = false;
};
