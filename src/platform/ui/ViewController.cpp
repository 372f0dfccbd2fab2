/*
 * Builds a screen's view on first request and runs its appearance hooks for containers.
 * Presentation links screens into a chain through guarded presented and presenting pointers,
 * always adds the new screen at the chain's end, and has the key window show or hide it.
 */
#include "platform/ui/ViewController.h"

#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Window.h"

namespace platform {

ViewController::ViewController(QObject* parent) : QObject(parent) {}

ViewController::~ViewController() {
  // The view cannot be a QObject child of the controller since it is reparented into the window,
  // so it is deleted here. The guarded pointers make each delete a no-op once that object is
  // already gone.
  if (m_presented) delete m_presented.data();
  delete m_view.data();
}

void ViewController::loadView() { setView(new QWidget); }

void ViewController::setView(QWidget* view) {
  m_view = view;
  if (view) {
    view->resize(Window::kWidth, Window::kHeight);
    if (view->objectName().isEmpty()) view->setObjectName(metaObject()->className());
  }
}

QWidget* ViewController::view() {
  // m_loading makes a loadView that itself calls view() get null instead of recursing.
  if (!m_view && !m_loading) {
    m_loading = true;
    loadView();
    // A loadView override that sets no view still ends with an empty one.
    if (!m_view) setView(new QWidget);
    m_loading = false;
    viewDidLoad();
    emit viewLoaded();
  }
  return m_view;
}

NavigationController* ViewController::navigationController() const {
  if (m_navigationController) return m_navigationController;
  if (auto* self = qobject_cast<NavigationController*>(const_cast<ViewController*>(this))) return self;
  // A presented screen without its own stack uses its presenter's.
  return m_presenting ? m_presenting->navigationController() : nullptr;
}

NavigationItem* ViewController::navigationItem() {
  if (!m_navigationItem) m_navigationItem = new NavigationItem(this);
  return m_navigationItem;
}

Window* ViewController::window() const { return Window::keyWindow(); }

void ViewController::beginAppearance(bool appearing, bool animated) {
  view();
  if (appearing) {
    viewWillAppear(animated);
  } else {
    viewWillDisappear(animated);
  }
}

void ViewController::endAppearance(bool appearing, bool animated) {
  m_visible = appearing;
  if (appearing) {
    viewDidAppear(animated);
    emit appeared();
  } else {
    viewDidDisappear(animated);
    emit disappeared();
  }
}

void ViewController::presentViewController(ViewController* vc, bool animated, std::function<void()> completion) {
  if (!vc) return;
  // Present from the top of the chain, as the platform does when a screen already shows one.
  ViewController* host = this;
  while (host->m_presented) host = host->m_presented;
  vc->setParent(host);
  host->m_presented = vc;
  vc->m_presenting = host;
  if (Window* w = Window::keyWindow()) w->showPresented(vc, animated);
  if (completion) completion();
}

void ViewController::dismissViewControllerAnimated(bool animated, std::function<void()> completion) {
  // Dismissing from the presented screen or from its presenter both close the presented one.
  ViewController* target = m_presented ? m_presented.data() : this;
  ViewController* presenter = target->m_presenting;
  if (!presenter) {
    if (completion) completion();
    return;
  }
  if (Window* w = Window::keyWindow()) w->hidePresented(target, animated);
  presenter->m_presented = nullptr;
  target->m_presenting = nullptr;
  target->deleteLater();
  if (completion) completion();
}

}  // namespace platform
