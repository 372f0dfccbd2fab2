#include "accounts/GuideLoginVC.h"

#include "accounts/PhoneLoginVC.h"
#include "app/AppConfig.h"
#include "common/PictureLabel.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"

#include <QPushButton>

using namespace platform;

GuideLoginVC::GuideLoginVC(QObject* parent) : ViewController(parent) {}

void GuideLoginVC::loadView() {
  auto* root = new QWidget;
  root->setObjectName("GuideLoginVC");
  setView(root);
  const int W = Window::kWidth, H = Window::kHeight;
  PictureLabel::make(root, "bgImageView", QRect(0, 0, W, H), "home_bgView");
  PictureLabel::make(root, "roundIV", QRect((W - 200) / 2, 120, 200, 200), "login_round");
  PictureLabel::make(root, "centerIcon", QRect((W - 120) / 2, 160, 120, 120), "login_center_icon");

  m_phoneLoginButton = new QPushButton(QStringLiteral("手机号登录"), root);
  m_phoneLoginButton->setObjectName("PhoneLoginButton");
  m_phoneLoginButton->setGeometry(37, 430, W - 74, 44);
  m_phoneLoginButton->setFocusPolicy(Qt::NoFocus);
  m_phoneLoginButton->setStyleSheet(
      "QPushButton { border-image: url(:/images/loginBtn_un.png) 4 4 4 4 stretch; color: white; font-size: 17px; }"
      "QPushButton:pressed { border-image: url(:/images/loginBtn_on.png) 4 4 4 4 stretch; }");
  connect(m_phoneLoginButton, &QPushButton::clicked, this, &GuideLoginVC::PhoneLoginBtnAction);
}

void GuideLoginVC::viewDidLoad() {
  ViewController::viewDidLoad();
  // Every way back here (start signed out, sign-out, a refused session) makes a new chooser,
  // so the next start opens it again instead of a session the server already refused.
  AppConfig::shareInstance().setLoginType(0);
}

void GuideLoginVC::viewWillAppear(bool animated) {
  ViewController::viewWillAppear(animated);
  if (NavigationController* nav = navigationController()) nav->setNavigationBarHidden(true, animated);
}

void GuideLoginVC::PhoneLoginBtnAction() {
  if (NavigationController* nav = navigationController()) nav->pushViewController(new PhoneLoginVC, true);
}
