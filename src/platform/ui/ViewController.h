#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

namespace platform {

class NavigationController;
class NavigationItem;
class Window;

// A screen: a lazily built view plus the appearance life cycle (load, will/did appear,
// will/did disappear). Screens override loadView()/viewDidLoad() and the appearance hooks.
class ViewController : public QObject {
  Q_OBJECT
public:
  explicit ViewController(QObject* parent = nullptr);
  ~ViewController() override;

  QWidget* view();  // builds the view on first use: loadView(), then viewDidLoad()
  bool isViewLoaded() const { return !m_view.isNull(); }

  NavigationController* navigationController() const;
  NavigationItem* navigationItem();
  QString title() const { return m_title; }
  void setTitle(const QString& t) { m_title = t; }

  // Modal presentation over the whole window (alerts, the photo editor, full-screen players).
  void presentViewController(ViewController* vc, bool animated, std::function<void()> completion = {});
  void dismissViewControllerAnimated(bool animated, std::function<void()> completion = {});
  ViewController* presentedViewController() const { return m_presented; }
  ViewController* presentingViewController() const { return m_presenting; }

  Window* window() const;
  bool isVisible() const { return m_visible; }

  // Called by containers (window, navigation stack, presentation); not by screens themselves.
  void beginAppearance(bool appearing, bool animated);
  void endAppearance(bool appearing, bool animated);

signals:
  void viewLoaded();
  void appeared();
  void disappeared();

protected:
  virtual void loadView();
  virtual void viewDidLoad() {}
  virtual void viewWillAppear(bool animated) { Q_UNUSED(animated); }
  virtual void viewDidAppear(bool animated) { Q_UNUSED(animated); }
  virtual void viewWillDisappear(bool animated) { Q_UNUSED(animated); }
  virtual void viewDidDisappear(bool animated) { Q_UNUSED(animated); }
  void setView(QWidget* view);

private:
  friend class NavigationController;
  QPointer<QWidget> m_view;
  NavigationItem* m_navigationItem = nullptr;
  QPointer<NavigationController> m_navigationController;
  QPointer<ViewController> m_presented;
  QPointer<ViewController> m_presenting;
  QString m_title;
  bool m_loading = false;
  bool m_visible = false;
};

}  // namespace platform
