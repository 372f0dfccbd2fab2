#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

#include "platform/ui/ViewController.h"

namespace platform {

class ViewController;
class AlertController;

// The one application window: a phone-sized surface (375 × 667 points) showing the root
// screen, with presented screens (alerts, modal screens) layered over it.
class Window : public QWidget {
  Q_OBJECT
public:
  static constexpr int kWidth = 375;
  static constexpr int kHeight = 667;

  explicit Window(QWidget* parent = nullptr);
  ~Window() override;

  static Window* keyWindow();
  void makeKeyAndVisible();

  // Replaces the root whole; the previous root (and everything it presented) is released.
  void setRootViewController(ViewController* vc);
  ViewController* rootViewController() const { return m_root; }

  // The screen a person sees on top: the last presented one, else the root's top screen.
  ViewController* topViewController() const;
  QList<ViewController*> presentedViewControllers() const;
  AlertController* presentedAlert() const;

  void setStatusBarHidden(bool hidden) { m_statusBarHidden = hidden; }
  bool isStatusBarHidden() const { return m_statusBarHidden; }

  // Used by ViewController's presentation.
  void showPresented(ViewController* vc, bool animated);
  void hidePresented(ViewController* vc, bool animated);

signals:
  void rootChanged(ViewController* root);
  void presentationChanged();

private:
  QPointer<ViewController> m_root;
  QList<QPointer<ViewController>> m_presented;
  bool m_statusBarHidden = false;
};

}  // namespace platform
