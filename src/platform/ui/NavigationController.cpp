/*
 * Keeps a stack of screens as guarded pointers and shows the top one in a stacked layout under a
 * NavigationBar. Push, pop, pop-to and replace each edit m_stack first, record a Transition, then
 * call show. show loads the incoming view, wraps the layout and bar switch in begin and end
 * appearance calls for both screens, and emits stackChanged. A screen leaving the stack is taken
 * out of the layout, unlinked from the controller and deleted later. The container view is built
 * lazily in loadView, which adds any screens pushed before it existed.
 */
#include "platform/ui/NavigationController.h"

#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Window.h"

#include <QStackedLayout>

namespace platform {

NavigationController::NavigationController(ViewController* root, QObject* parent)
    : ViewController(parent) {
  if (root) {
    // adopt reparents the root, so the root is deleted along with the controller.
    adopt(root);
    m_stack.append(root);
  }
}

void NavigationController::adopt(ViewController* vc) {
  vc->setParent(this);
  vc->m_navigationController = this;
}

void NavigationController::loadView() {
  auto* container = new QWidget;
  container->setObjectName("NavigationController");
  auto* content = new QWidget(container);
  content->setObjectName("navigationContent");
  // The content fills the whole window, and the bar overlaps its top band.
  content->setGeometry(0, 0, Window::kWidth, Window::kHeight);
  m_content = new QStackedLayout(content);
  m_content->setContentsMargins(0, 0, 0, 0);
  m_bar = new NavigationBar(container);
  m_bar->setGeometry(0, 0, Window::kWidth, NavigationBar::kHeight);
  setView(container);
  // Stack entries are guarded pointers, so screens deleted elsewhere show up as null and are
  // skipped.
  for (auto& vc : m_stack)
    if (vc) m_content->addWidget(vc->view());
  if (ViewController* top = topViewController()) {
    m_content->setCurrentWidget(top->view());
    m_bar->showItem(top->navigationItem());
  }
  layoutBar();
}

NavigationBar* NavigationController::navigationBar() {
  // Calling view() forces loadView, so m_bar exists before it is returned.
  view();
  return m_bar;
}

void NavigationController::layoutBar() {
  if (!m_bar) return;
  m_bar->setVisible(!m_barHidden);
  // Raising keeps the bar drawn above the content widget that it overlaps.
  m_bar->raise();
}

void NavigationController::setNavigationBarHidden(bool hidden, bool animated) {
  Q_UNUSED(animated);
  m_barHidden = hidden;
  layoutBar();
}

QList<ViewController*> NavigationController::viewControllers() const {
  QList<ViewController*> out;
  for (const auto& vc : m_stack)
    if (vc) out.append(vc);
  return out;
}

ViewController* NavigationController::topViewController() const {
  for (auto it = m_stack.crbegin(); it != m_stack.crend(); ++it)
    if (*it) return *it;
  return nullptr;
}

ViewController* NavigationController::rootViewController() const {
  for (const auto& vc : m_stack)
    if (vc) return vc;
  return nullptr;
}

void NavigationController::show(ViewController* from, ViewController* to, bool animated) {
  // Appearance callbacks are sent only while the controller is visible; off screen, a change only
  // swaps widgets.
  const bool onScreen = isVisible();
  if (to) to->view();  // the incoming screen loads before anyone is told of the change
  if (onScreen && from && from != to) from->beginAppearance(false, animated);
  if (onScreen && to && to != from) to->beginAppearance(true, animated);
  if (m_content && to) {
    // A view already in the layout is not added a second time.
    if (m_content->indexOf(to->view()) < 0) m_content->addWidget(to->view());
    m_content->setCurrentWidget(to->view());
  }
  if (m_bar) m_bar->showItem(to ? to->navigationItem() : nullptr);
  layoutBar();
  // The end callbacks run after the layout and the bar have switched, so the screens see the final
  // state.
  if (onScreen && from && from != to) from->endAppearance(false, animated);
  if (onScreen && to && to != from) to->endAppearance(true, animated);
  emit stackChanged();
}

void NavigationController::pushViewController(ViewController* vc, bool animated) {
  if (!vc) return;
  for (const auto& existing : m_stack)
    if (existing == vc) return;  // the same screen twice would corrupt the stack
  ViewController* from = topViewController();
  adopt(vc);
  m_stack.append(vc);
  m_transitions.append({Transition::Push, animated, vc->metaObject()->className()});
  show(from, vc, animated);
}

ViewController* NavigationController::popViewControllerAnimated(bool animated) {
  // The last remaining screen is never popped; with one screen or none, the result is nullptr.
  if (viewControllers().size() <= 1) return nullptr;
  ViewController* from = topViewController();
  // The screen is removed before show, so topViewController already returns the screen underneath.
  m_stack.removeAll(from);
  m_transitions.append({Transition::Pop, animated, from->metaObject()->className()});
  show(from, topViewController(), animated);
  if (m_content && from->isViewLoaded()) m_content->removeWidget(from->view());
  from->m_navigationController = nullptr;
  // The returned pointer stays valid until the event loop deletes the screen.
  from->deleteLater();
  return from;
}

void NavigationController::popToViewController(ViewController* target, bool animated) {
  if (!target || !m_stack.contains(target)) return;
  // For example, with stack A,B,C,D and target B: D is removed and only gets disappearance calls
  // if visible; then C is removed, the top becomes B, and a single Pop for C is recorded and
  // shown.
  while (topViewController() && topViewController() != target) {
    // Guards the root even if the target vanished while the loop was running.
    if (viewControllers().size() <= 1) break;
    ViewController* from = topViewController();
    m_stack.removeAll(from);
    if (topViewController() == target) {
      m_transitions.append({Transition::Pop, animated, from->metaObject()->className()});
      show(from, target, animated);
    } else if (from->isVisible()) {
      from->beginAppearance(false, false);
      from->endAppearance(false, false);
    }
    if (m_content && from->isViewLoaded()) m_content->removeWidget(from->view());
    from->m_navigationController = nullptr;
    from->deleteLater();
  }
}

void NavigationController::popToRootViewControllerAnimated(bool animated) {
  popToViewController(rootViewController(), animated);
}

void NavigationController::setViewControllers(const QList<ViewController*>& vcs, bool animated) {
  ViewController* from = topViewController();
  const QList<ViewController*> old = viewControllers();
  // Screens in both the old and the new list stay alive; only those left out are deleted below.
  m_stack.clear();
  for (ViewController* vc : vcs) {
    adopt(vc);
    m_stack.append(vc);
  }
  m_transitions.append({Transition::Replace, animated,
                        vcs.isEmpty() ? QString() : QString(vcs.last()->metaObject()->className())});
  show(from, topViewController(), animated);
  for (ViewController* vc : old) {
    if (vcs.contains(vc)) continue;
    if (m_content && vc->isViewLoaded()) m_content->removeWidget(vc->view());
    vc->m_navigationController = nullptr;
    vc->deleteLater();
  }
}

void NavigationController::viewWillAppear(bool animated) {
  // The controller's own appearance events are forwarded only to its top screen.
  if (auto* top = topViewController()) top->beginAppearance(true, animated);
}
void NavigationController::viewDidAppear(bool animated) {
  if (auto* top = topViewController()) top->endAppearance(true, animated);
}
void NavigationController::viewWillDisappear(bool animated) {
  if (auto* top = topViewController()) top->beginAppearance(false, animated);
}
void NavigationController::viewDidDisappear(bool animated) {
  if (auto* top = topViewController()) top->endAppearance(false, animated);
}

}  // namespace platform
