#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

#include "platform/foundation/Scheduler.h"
#include "platform/ui/ViewController.h"

#include <functional>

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
  // The widget in this window that last had the keyboard, wherever the keyboard is now.
  QWidget* lastFocusWidget() const { return m_lastFocus; }

  void setStatusBarHidden(bool hidden) { m_statusBarHidden = hidden; }
  bool isStatusBarHidden() const { return m_statusBarHidden; }

  // Runs `task` on the main queue once the window has painted its first frame (soon after when it
  // already has): work the first screen does not show waits until the person sees that screen.
  // A window that is not painted within kFirstFrameWaitMs of the first such call runs the
  // tasks then. Tasks bound to a context are dropped when it dies.
  static constexpr int kFirstFrameWaitMs = 1000;
  void afterFirstFrame(std::function<void()> task, QObject* context = nullptr);
  bool hasPaintedFirstFrame() const { return m_framePainted; }

  // Used by ViewController's presentation.
  void showPresented(ViewController* vc, bool animated);
  void hidePresented(ViewController* vc, bool animated);

signals:
  void rootChanged(ViewController* root);
  void presentationChanged();

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  struct AfterFrame {
    std::function<void()> task;
    QPointer<QObject> context;
    bool hasContext = false;
  };
  void runAfterFirstFrame();

  QPointer<ViewController> m_root;
  QList<QPointer<ViewController>> m_presented;
  QPointer<QWidget> m_lastFocus;
  bool m_statusBarHidden = false;
  bool m_framePainted = false;
  QList<AfterFrame> m_afterFirstFrame;
  Scheduler::TimerId m_firstFrameWait = 0;
};

}  // namespace platform
