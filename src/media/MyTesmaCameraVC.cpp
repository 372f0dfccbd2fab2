#include "media/MyTesmaCameraVC.h"

#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"

#include <QWidget>

using namespace platform;

MyTesmaCameraVC::MyTesmaCameraVC(QObject* parent) : BaseViewController(parent) {}

void MyTesmaCameraVC::viewDidLoad() {
  BaseViewController::viewDidLoad();
  constexpr int kBarTop = 44;
  constexpr int kBottomBar = 55;
  // Where the live preview will be, and the bottom bar under it.
  auto* preview = new QWidget(view());
  preview->setObjectName("pickerCameraView");
  preview->setGeometry(0, kBarTop, Window::kWidth, Window::kHeight - kBarTop - kBottomBar);
  preview->setAttribute(Qt::WA_StyledBackground);
  preview->setStyleSheet("background: black;");
  auto* bottom = new QWidget(view());
  bottom->setObjectName("BottomView");
  bottom->setGeometry(0, Window::kHeight - kBottomBar, Window::kWidth, kBottomBar);
  bottom->setAttribute(Qt::WA_StyledBackground);
  bottom->setStyleSheet("background: rgb(244, 84, 150);");
}

void MyTesmaCameraVC::leftButtonHandle(QObject* sender) {
  Q_UNUSED(sender);
  if (NavigationController* nav = navigationController()) nav->popViewControllerAnimated(true);
}
