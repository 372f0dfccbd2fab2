#include "device/WifiConnectVC.h"

#include "common/CustomNav.h"
#include "platform/ui/NavigationController.h"

WifiConnectVC::WifiConnectVC(QObject* parent) : platform::ViewController(parent) {}

void WifiConnectVC::viewDidLoad() {
  view()->setObjectName("WifiConnectVC");
  view()->setStyleSheet("#WifiConnectVC { border-image: url(:/images/home_bgView.png) 0 0 0 0 stretch; }");
  CustomNav::setBarBackground(this, CustomNav::barBackground("home_nav_bg", QMargins(2, 2, 2, 2)));
  CustomNav::setBackButton(this, [this] { backAction(); });
  CustomNav::setTitlePicture(this, "nav_titleView", QSize(83, 17));
}

void WifiConnectVC::backAction() {
  if (platform::NavigationController* nav = navigationController()) nav->popViewControllerAnimated(true);
}
