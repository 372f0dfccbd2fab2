#pragma once

#include "platform/ui/ViewController.h"

#include <QList>
#include <QPointer>

class QStackedLayout;

namespace platform {

class NavigationBar;

// A stack of screens under one bar. Every push, pop and replacement is recorded (with its
// animated flag) so tests can tell how a screen arrived.
class NavigationController : public ViewController {
  Q_OBJECT
public:
  struct Transition {
    enum Kind { Push, Pop, Replace };
    Kind kind;
    bool animated;
    QString screen;  // class name of the screen pushed or popped
  };

  explicit NavigationController(ViewController* root, QObject* parent = nullptr);

  void pushViewController(ViewController* vc, bool animated);
  ViewController* popViewControllerAnimated(bool animated);
  void popToRootViewControllerAnimated(bool animated);
  void popToViewController(ViewController* vc, bool animated);
  void setViewControllers(const QList<ViewController*>& vcs, bool animated);
  QList<ViewController*> viewControllers() const;
  ViewController* topViewController() const;
  ViewController* rootViewController() const;

  NavigationBar* navigationBar();
  void setNavigationBarHidden(bool hidden, bool animated);
  bool isNavigationBarHidden() const { return m_barHidden; }

  const QList<Transition>& transitions() const { return m_transitions; }

  // Shows the interactive swipe-back (the full-screen pan) as enabled or not; screens that
  // must not be left by swiping turn it off.
  void setSwipeBackEnabled(bool on) { m_swipeBack = on; }
  bool swipeBackEnabled() const { return m_swipeBack; }

signals:
  void stackChanged();

protected:
  void loadView() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void viewDidDisappear(bool animated) override;

private:
  void show(ViewController* from, ViewController* to, bool animated);
  void adopt(ViewController* vc);
  void layoutBar();
  QList<QPointer<ViewController>> m_stack;
  QList<Transition> m_transitions;
  NavigationBar* m_bar = nullptr;
  QStackedLayout* m_content = nullptr;
  bool m_barHidden = false;
  bool m_swipeBack = true;
};

}  // namespace platform
