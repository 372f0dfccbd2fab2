#pragma once

#include "platform/ui/ViewController.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>

// Base of the screens that share the home look: the full-screen background picture, the
// navigation bar's background, a title picture and a back button. Each screen overrides
// leftButtonHandle() to leave (usually an animated pop); the base's does nothing.
class BaseViewController : public platform::ViewController {
  Q_OBJECT
public:
  static constexpr int kTitleWidth = 100;
  static constexpr int kTitleHeight = 20;
  static constexpr int kBackButtonSide = 26;

  explicit BaseViewController(QObject* parent = nullptr);

  // Each is made on first read (objectNames "titleImageView", "bgImageView", "leftButton").
  QLabel* titleImageView();
  QLabel* bgImageView();
  QPushButton* leftButton();
  void setTitleImageView(QLabel* view);
  void setBgImageView(QLabel* view);
  void setLeftButton(QPushButton* button);

  // Shows `name` in the title picture (for example by product kind).
  void setTitleImage(const QString& name);

  // The back button's action.
  virtual void leftButtonHandle(QObject* sender);

  void didReceiveMemoryWarning() {}

  // A bar picture stretched to the navigation bar with its 2-point edges kept (a resizable
  // image with 2-point cap insets); a null picture stays null.
  static QPixmap stretchableBarImage(const QPixmap& art);

protected:
  // Sub-classes call this first from their own viewDidLoad().
  void viewDidLoad() override;

private:
  QPointer<QLabel> m_titleImageView;
  QPointer<QLabel> m_bgImageView;
  QPointer<QPushButton> m_leftButton;
};
