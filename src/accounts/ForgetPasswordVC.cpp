#include "accounts/ForgetPasswordVC.h"

#include "common/CustomNav.h"
#include "platform/ui/NavigationController.h"

ForgetPasswordVC::ForgetPasswordVC(QObject* parent) : platform::ViewController(parent) {}

void ForgetPasswordVC::viewDidLoad() {
  view()->setObjectName("ForgetPasswordVC");
  view()->setStyleSheet("#ForgetPasswordVC { background: #0d1a2b; }");
  CustomNav::setBackButton(this, [this] { backAction(); });
  CustomNav::setTitlePicture(this, "nav_kelvor", QSize(100, 20));
}

void ForgetPasswordVC::backAction() {
  if (platform::NavigationController* nav = navigationController()) nav->popViewControllerAnimated(true);
}
