#include "accounts/ForgetPasswordVC.h"

#include "common/CustomNav.h"
#include "platform/ui/NavigationController.h"

ForgetPasswordVC::ForgetPasswordVC(QObject* parent) : platform::ViewController(parent) {}

void ForgetPasswordVC::viewDidLoad() {
  view()->setObjectName("ForgetPasswordVC");
  view()->setStyleSheet("#ForgetPasswordVC { border-image: url(:/images/home_bgView.png) 0 0 0 0 stretch; }");
  CustomNav::setBarBackground(this, CustomNav::halfCapBarBackground("nav_bg"));
  CustomNav::setBackButton(this, [this] { backAction(); });
  CustomNav::setTitlePicture(this, "nav_kelvor", QSize(100, 20));
}

void ForgetPasswordVC::backAction() {
  if (platform::NavigationController* nav = navigationController()) nav->popViewControllerAnimated(true);
}
