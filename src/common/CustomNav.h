#pragma once

#include <QMargins>
#include <QPixmap>
#include <QSize>
#include <QString>

#include <functional>

class QLabel;
class QPushButton;

namespace platform {
class ViewController;
}

// The navigation bar of the screens that do not derive from BaseViewController: a 25 × 25
// "nav_back" button after a fixed space of −5, a title picture, and a bar background.
class CustomNav {
public:
  static constexpr int kBackSide = 25;

  // Puts the back button on the screen's navigation item; a click calls `back`.
  static QPushButton* setBackButton(platform::ViewController* vc, std::function<void()> back);
  // Centred, clipped, unscaled title picture of `size` points.
  static QLabel* setTitlePicture(platform::ViewController* vc, const QString& picture, const QSize& size);
  // `picture` drawn over the bar with `caps` (points) kept unstretched.
  static QPixmap barBackground(const QString& picture, const QMargins& caps);
  // `art` stretched over the whole bar with `caps` kept; a null picture stays null.
  static QPixmap stretchedBar(const QPixmap& art, const QMargins& caps);
  // A flat, borderless square button showing `picture` at `side` points.
  static QPushButton* iconButton(const QString& picture, int side);
  // As barBackground, with the caps at half the picture's width and height (the stretch of a
  // picture whose single middle row and column fill the rest).
  static QPixmap halfCapBarBackground(const QString& picture);
  // Sets the background of the bar of the screen's navigation stack (no stack: nothing).
  static void setBarBackground(platform::ViewController* vc, const QPixmap& background);
};
