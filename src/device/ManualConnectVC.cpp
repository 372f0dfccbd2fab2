#include "device/ManualConnectVC.h"

#include "common/CustomNav.h"
#include "platform/ui/NavigationController.h"

ManualConnectVC::ManualConnectVC(QObject* parent) : platform::ViewController(parent) {}

void ManualConnectVC::viewDidLoad() {
  view()->setObjectName("ManualConnectVC");
  view()->setStyleSheet("#ManualConnectVC { border-image: url(:/images/home_bgView.png) 0 0 0 0 stretch; }");
  CustomNav::setBarBackground(this, CustomNav::barBackground("home_nav_bg", QMargins(2, 2, 2, 2)));
  CustomNav::setBackButton(this, [this] { backAction(); });
  CustomNav::setTitlePicture(this, "nav_kelvor", QSize(100, 20));
}

void ManualConnectVC::backAction() {
  if (platform::NavigationController* nav = navigationController()) nav->popViewControllerAnimated(true);
}
