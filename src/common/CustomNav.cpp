/*
 * Builds navigation-bar pieces for a screen: an icon back button placed after a negative fixed
 * space, a picture title view, and bar backgrounds stretched to the window width and the bar
 * height with their caps kept. The button and the title go on the screen's navigation item, while
 * backgrounds go to the bar of its navigation controller. iconButton and stretchedBar are shared
 * steps that the other methods reuse.
 */
#include "common/CustomNav.h"

#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Image.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <qdrawutil.h>

using namespace platform;

QPushButton* CustomNav::setBackButton(ViewController* vc, std::function<void()> back) {
  QPushButton* button = iconButton("nav_back", kBackSide);
  button->setObjectName("nav_back");
  // The screen is the connection's context, so the connection ends when the screen is destroyed;
  // an empty `back` makes the click do nothing.
  QObject::connect(button, &QPushButton::clicked, vc, [back = std::move(back)] {
    if (back) back();
  });
  vc->navigationItem()->setLeftBarButtonItems({BarButtonItem::space(-5), BarButtonItem::withView(button)});
  return button;
}

QLabel* CustomNav::setTitlePicture(ViewController* vc, const QString& picture, const QSize& size) {
  auto* title = new QLabel;
  title->setObjectName(picture);
  title->setFixedSize(size);
  title->setAlignment(Qt::AlignCenter);
  title->setPixmap(Image::named(picture));
  vc->navigationItem()->setTitleView(title);
  return title;
}

QPushButton* CustomNav::iconButton(const QString& picture, int side) {
  auto* button = new QPushButton;
  button->setFixedSize(side, side);
  button->setFlat(true);
  button->setFocusPolicy(Qt::NoFocus);
  // The style sheet removes the frame and the fill, so only the icon draws.
  button->setStyleSheet("QPushButton { border: none; background: transparent; }");
  button->setIcon(QIcon(Image::named(picture)));
  button->setIconSize(QSize(side, side));
  return button;
}

QPixmap CustomNav::stretchedBar(const QPixmap& art, const QMargins& caps) {
  // A null picture is returned as it is, so it is never resized.
  if (art.isNull()) return art;
  return Image::resizable(art, QSize(Window::kWidth, NavigationBar::kHeight), caps);
}

QPixmap CustomNav::barBackground(const QString& picture, const QMargins& caps) {
  return stretchedBar(Image::named(picture), caps);
}

QPixmap CustomNav::halfCapBarBackground(const QString& picture) {
  const QPixmap art = Image::named(picture);
  // Caps are in device-independent points, not pixels. For example, 21 × 11 points gives left 10,
  // top 5, right 21−10−1 = 10 and bottom 11−5−1 = 5, so one middle column and one middle row
  // stretch. For a width of 0 or 1, qMax keeps the right cap at 0 instead of −1.
  const QSize points = art.deviceIndependentSize().toSize();
  const int left = points.width() / 2, top = points.height() / 2;
  return stretchedBar(art, QMargins(left, top, qMax(0, points.width() - left - 1), qMax(0, points.height() - top - 1)));
}

void CustomNav::setBarBackground(ViewController* vc, const QPixmap& background) {
  if (NavigationController* nav = vc->navigationController()) nav->navigationBar()->setBackgroundImage(background);
}
