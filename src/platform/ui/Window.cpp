/*
 * Holds the fixed-size window's root screen and the list of presented screens and drives their
 * appearance hooks. It also holds work back until the first frame: afterFirstFrame queues tasks,
 * an application-wide event filter watches for the first paint of any widget in this window, and a
 * one-second scheduler timer runs the queue if no paint comes first. A paint cancels that timer; a
 * timeout leaves the window unpainted, so later calls queue again.
 */
#include "platform/ui/Window.h"

#include "platform/foundation/KeyWindow.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ViewController.h"

#include <QApplication>
#include <QEvent>

#include <utility>

namespace platform {

Window::Window(QWidget* parent) : QWidget(parent) {
  setObjectName("window");
  setFixedSize(kWidth, kHeight);
  setWindowTitle("Kelvor");
  // Focus changes anywhere in the application arrive here; only widgets in this window are kept,
  // so the record outlives focus moving to another window.
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
    if (now && now->window() == this) m_lastFocus = now;
  });
}

Window::~Window() {
  if (KeyWindow::current() == this) KeyWindow::set(nullptr);
  // The screens still presented die after this body, with the members their "destroyed"
  // handler would touch; cut those handlers first.
  for (QObject* o : findChildren<QObject*>()) o->disconnect(this);
}

Window* Window::keyWindow() { return qobject_cast<Window*>(KeyWindow::current()); }

void Window::afterFirstFrame(std::function<void()> task, QObject* context) {
  if (m_framePainted) {
    Scheduler::instance().post(std::move(task), context ? context : this);
    return;
  }
  // hasContext tells "no context given" from "context since destroyed", since the guarded pointer
  // is null in both cases.
  m_afterFirstFrame.append({std::move(task), context, context != nullptr});
  // The window itself may not be painted at all (a screen with an opaque picture over all of it
  // leaves nothing of it to paint): the first paint of anything in it starts the frame.
  if (m_afterFirstFrame.size() == 1) qApp->installEventFilter(this);
  // One timer per batch, so the wait counts from the first queued task, not the latest.
  if (m_firstFrameWait == 0)
    m_firstFrameWait = Scheduler::instance().after(kFirstFrameWaitMs, [this] {
      m_firstFrameWait = 0;
      runAfterFirstFrame();
    }, this);
}

bool Window::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Paint && !m_framePainted && watched->isWidgetType() &&
      static_cast<QWidget*>(watched)->window() == this) {
    // What is posted from inside the paint pass runs once the frame is out.
    m_framePainted = true;
    if (m_firstFrameWait != 0) Scheduler::instance().cancel(std::exchange(m_firstFrameWait, 0));
    runAfterFirstFrame();
  }
  return QWidget::eventFilter(watched, event);
}

void Window::runAfterFirstFrame() {
  // The filter goes once the queue is drained; a later call that finds an empty queue installs it
  // again.
  qApp->removeEventFilter(this);
  for (AfterFrame& waiting : std::exchange(m_afterFirstFrame, {})) {
    // Tasks whose context has died are dropped; those without one are posted with the window as
    // context.
    if (waiting.hasContext && !waiting.context) continue;
    Scheduler::instance().post(std::move(waiting.task), waiting.hasContext ? waiting.context.data() : this);
  }
}

void Window::makeKeyAndVisible() {
  KeyWindow::set(this);
  show();
}

void Window::setRootViewController(ViewController* vc) {
  ViewController* old = m_root;
  if (old == vc) return;
  // The presented screens are QObject children of the old root's chain, so they go with it; only
  // their views are hidden here.
  for (auto& p : m_presented)
    if (p && p->isViewLoaded()) p->view()->hide();
  m_presented.clear();
  if (old) {
    // Only a visible old root gets the disappear hooks, called back to back without animation.
    if (old->isVisible()) {
      old->beginAppearance(false, false);
      old->endAppearance(false, false);
    }
    if (old->isViewLoaded()) old->view()->hide();
    old->deleteLater();
  }
  m_root = vc;
  if (vc) {
    // The window takes over both the controller and its view.
    vc->setParent(this);
    QWidget* v = vc->view();
    v->setParent(this);
    v->setGeometry(0, 0, kWidth, kHeight);
    vc->beginAppearance(true, false);
    v->show();
    vc->endAppearance(true, false);
  }
  emit rootChanged(vc);
}

ViewController* Window::topViewController() const {
  // The newest presented screen still alive wins; otherwise a navigation root answers with its own
  // top screen.
  for (auto it = m_presented.crbegin(); it != m_presented.crend(); ++it)
    if (*it) return *it;
  if (auto* nav = qobject_cast<NavigationController*>(m_root.data())) return nav->topViewController();
  return m_root;
}

QList<ViewController*> Window::presentedViewControllers() const {
  QList<ViewController*> out;
  for (const auto& p : m_presented)
    if (p) out.append(p);
  return out;
}

AlertController* Window::presentedAlert() const {
  for (auto it = m_presented.crbegin(); it != m_presented.crend(); ++it)
    if (auto* a = qobject_cast<AlertController*>(it->data())) return a;
  return nullptr;
}

void Window::showPresented(ViewController* vc, bool animated) {
  m_presented.append(vc);
  // A presented screen deleted without hidePresented leaves a null guarded entry; this handler
  // purges it and announces the change.
  connect(vc, &QObject::destroyed, this, [this] {
    m_presented.removeAll(nullptr);
    emit presentationChanged();
  });
  QWidget* v = vc->view();
  v->setParent(this);
  v->setGeometry(0, 0, kWidth, kHeight);
  vc->beginAppearance(true, animated);
  v->show();
  v->raise();
  vc->endAppearance(true, animated);
  emit presentationChanged();
}

void Window::hidePresented(ViewController* vc, bool animated) {
  // Cut first, so the deleteLater in dismissal does not announce a second change.
  disconnect(vc, &QObject::destroyed, this, nullptr);
  m_presented.removeAll(vc);
  m_presented.removeAll(nullptr);
  vc->beginAppearance(false, animated);
  if (vc->isViewLoaded()) vc->view()->hide();
  vc->endAppearance(false, animated);
  emit presentationChanged();
}

}  // namespace platform
