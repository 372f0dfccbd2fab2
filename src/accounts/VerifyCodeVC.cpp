#include "accounts/VerifyCodeVC.h"

#include "common/CustomNav.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PlainText.h"

#include <QLabel>

VerifyCodeVC::VerifyCodeVC(QObject* parent) : platform::ViewController(parent) {}

void VerifyCodeVC::viewDidLoad() {
  QWidget* root = view();
  root->setObjectName("VerifyCodeVC");
  root->setStyleSheet("#VerifyCodeVC { border-image: url(:/images/home_bgView.png) 0 0 0 0 stretch; }");
  CustomNav::setBarBackground(this, CustomNav::halfCapBarBackground("nav_bg"));
  CustomNav::setBackButton(this, [this] { backAction(); });
  CustomNav::setTitlePicture(this, "nav_kelvor", QSize(100, 20));
  QLabel* number = platform::PlainText::label(m_mobileStr, root);
  number->setObjectName("mobileLabel");
  number->setGeometry(0, 120, root->width(), 24);
  number->setAlignment(Qt::AlignCenter);
  number->setStyleSheet("color: white; font-size: 17px;");
}

void VerifyCodeVC::backAction() {
  if (platform::NavigationController* nav = navigationController()) nav->popViewControllerAnimated(true);
}
