#include "device/WifiConnectVC.h"

#include "common/CustomNav.h"
#include "platform/ui/NavigationController.h"

WifiConnectVC::WifiConnectVC(QObject* parent) : platform::ViewController(parent) {}

void WifiConnectVC::viewDidLoad() {
  view()->setObjectName("WifiConnectVC");
  view()->setStyleSheet("#WifiConnectVC { background: #0d1a2b; }");
  CustomNav::setBackButton(this, [this] { backAction(); });
  CustomNav::setTitlePicture(this, "nav_titleView", QSize(83, 17));
}

void WifiConnectVC::backAction() {
  if (platform::NavigationController* nav = navigationController()) nav->popViewControllerAnimated(true);
}
