/*
 * Gives the home-look screens lazily made parts: a full-window background picture, a title
 * picture, and a back button wired to the virtual leftButtonHandle. viewDidLoad creates them in a
 * fixed order and styles the navigation bar. The setters replace the stored parts so a sub-class
 * can supply its own, and each part is held by a QPointer, so a part destroyed elsewhere is made
 * again on the next read.
 */
#include "common/BaseViewController.h"

#include "common/CustomNav.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Image.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Window.h"

using namespace platform;

QPixmap BaseViewController::stretchableBarImage(const QPixmap& art) {
  // Keeps 2 points on each edge unstretched and stretches the middle.
  return CustomNav::stretchedBar(art, QMargins(2, 2, 2, 2));
}

BaseViewController::BaseViewController(QObject* parent) : ViewController(parent) {}

QLabel* BaseViewController::titleImageView() {
  if (!m_titleImageView) {
    auto* v = new QLabel;
    v->setObjectName("titleImageView");
    v->setFixedSize(kTitleWidth, kTitleHeight);
    v->setAlignment(Qt::AlignCenter);  // centred, clipped to its bounds, never scaled
    v->setPixmap(Image::named("home_nav_title"));
    m_titleImageView = v;
  }
  return m_titleImageView;
}

void BaseViewController::setTitleImage(const QString& name) { titleImageView()->setPixmap(Image::named(name)); }

QLabel* BaseViewController::bgImageView() {
  // view() can run viewDidLoad, which itself calls bgImageView() and makes the picture. Checking
  // only afterwards finds that picture instead of making a second one.
  QWidget* host = view();  // may load the screen, whose set-up makes the picture
  if (!m_bgImageView) {
    auto* v = new QLabel(host);
    v->setObjectName("bgImageView");
    v->setGeometry(0, 0, Window::kWidth, Window::kHeight);
    v->setScaledContents(true);
    v->setPixmap(Image::named("home_bgView"));
    // Lowered below the siblings already in the view; viewDidLoad calls this first so later
    // widgets lie above it.
    v->lower();
    v->show();
    m_bgImageView = v;
  }
  return m_bgImageView;
}

QPushButton* BaseViewController::leftButton() {
  if (!m_leftButton) {
    QPushButton* b = CustomNav::iconButton("home_back", kBackButtonSide);
    b->setObjectName("leftButton");
    // Clicks go to the virtual handler, so a sub-class's override decides what the back button
    // does.
    connect(b, &QPushButton::clicked, this, [this, b] { leftButtonHandle(b); });
    navigationItem()->setLeftBarButtonItem(BarButtonItem::withView(b));
    m_leftButton = b;
  }
  return m_leftButton;
}

void BaseViewController::setTitleImageView(QLabel* view) {
  m_titleImageView = view;
  // The title view is installed in the navigation item at once; setBgImageView below only stores
  // its label and neither parents nor shows it.
  navigationItem()->setTitleView(view);
}

void BaseViewController::setBgImageView(QLabel* view) { m_bgImageView = view; }

void BaseViewController::setLeftButton(QPushButton* button) {
  m_leftButton = button;
  // A null button clears the stored pointer and leaves the bar item as it was.
  if (button) {
    connect(button, &QPushButton::clicked, this, [this, button] { leftButtonHandle(button); });
    navigationItem()->setLeftBarButtonItem(BarButtonItem::withView(button));
  }
}

void BaseViewController::leftButtonHandle(QObject* sender) { Q_UNUSED(sender); }

void BaseViewController::viewDidLoad() {
  ViewController::viewDidLoad();
  bgImageView();  // first, so it lies beneath everything the screen adds
  navigationItem()->setTitleView(titleImageView());
  // Only a screen inside a navigation controller restyles the bar; a screen shown alone gets no
  // bar background.
  if (NavigationController* nav = navigationController())
    nav->navigationBar()->setBackgroundImage(stretchableBarImage(Image::named("home_nav_bg")));
  leftButton();
}
