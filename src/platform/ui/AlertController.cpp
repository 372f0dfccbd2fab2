/*
 * Builds and runs an in-window alert. show() makes an alert whose buttons call one answer function
 * with their index, and presents it on the key window's root controller. loadView() builds a
 * dimmed backdrop holding a card of labels, an optional text field and one button per action.
 * Clicks, Return/Enter and Escape all end in pressButton(), which answers once, dismisses and then
 * runs the handler. viewDidAppear() notes where the keyboard was and takes it, and
 * viewWillDisappear() hands it back before the view hides.
 */
#include "platform/ui/AlertController.h"

#include "platform/foundation/Log.h"
#include "platform/ui/PlainText.h"
#include "platform/ui/Window.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace platform {

AlertController::AlertController(const QString& title, const QString& message, Style style, QObject* parent)
    : ViewController(parent), m_title(PlainText::capped(title)), m_message(PlainText::capped(message)), m_style(style) {}

AlertController* AlertController::show(const QString& title, const QString& message,
                                       const QStringList& buttons, std::function<void(int)> answer,
                                       int cancelIndex) {
  auto* alert = new AlertController(title, message);
  for (int i = 0; i < buttons.size(); ++i) {
    // With buttons {"Cancel", "OK"} and cancelIndex 0, Escape presses 0 and Return presses 1, each
    // calling answer with that index.
    const ActionStyle style = i == cancelIndex ? ActionStyle::Cancel : ActionStyle::Default;
    alert->addAction({buttons[i], style, [answer, i] { if (answer) answer(i); }});
  }
  return alert->presentInKeyWindow() ? alert : nullptr;
}

bool AlertController::presentInKeyWindow() {
  Window* w = Window::keyWindow();
  ViewController* host = w ? w->rootViewController() : nullptr;
  if (!host) {
    qCWarning(lcUi).noquote() << "alert with no window to show it:" << m_title << m_message;
    // Nobody else owns the alert, so it deletes itself, and show() then returns null.
    deleteLater();
    return false;
  }
  host->presentViewController(this, true);
  return true;
}

void AlertController::addAction(const Action& action) { m_actions.append(action); }

QLineEdit* AlertController::textField() {
  if (!m_hasTextField) return nullptr;
  // Building the view here creates the field, so it can be filled before the alert is shown.
  view();
  return m_textField;
}

QStringList AlertController::buttonTitles() const {
  QStringList t;
  for (const auto& a : m_actions) t << a.title;
  return t;
}

bool AlertController::pressButton(int index) {
  if (m_answered || index < 0 || index >= m_actions.size()) return false;
  // Set first, so a second click or key arriving while the dismissal runs is ignored.
  m_answered = true;
  // Copied out before dismissal and run after it, so the answer arrives with the alert already
  // going away.
  auto handler = m_actions[index].handler;
  dismissViewControllerAnimated(true);
  if (handler) handler();
  return true;
}

bool AlertController::pressButton(const QString& title) {
  return pressButton(int(buttonTitles().indexOf(title)));
}

int AlertController::cancelButtonIndex() const {
  for (int i = 0; i < m_actions.size(); ++i)
    if (m_actions[i].style == ActionStyle::Cancel) return i;
  // A lone button both confirms and cancels.
  return m_actions.size() == 1 ? 0 : -1;
}

int AlertController::confirmButtonIndex() const {
  QList<int> others;
  for (int i = 0; i < m_actions.size(); ++i)
    if (m_actions[i].style != ActionStyle::Cancel) others.append(i);
  if (others.isEmpty()) return m_actions.size() == 1 ? 0 : -1;
  // A sheet of several choices offers a choice, not a confirmation.
  if (m_style == Style::ActionSheet && others.size() > 1) return -1;
  return others.last();
}

void AlertController::viewDidAppear(bool animated) {
  ViewController::viewDidAppear(animated);
  // The window's own focus widget: the window need not be the active one.
  m_focusBefore = view()->window()->focusWidget();
  // A form ends editing as its button is pressed, leaving the keyboard nowhere; what the alert
  // says is about the field it left, and typing goes on there.
  auto* w = qobject_cast<Window*>(view()->window());
  if (!m_focusBefore && w) m_focusBefore = w->lastFocusWidget();
  // Focus already inside the alert is not worth returning to.
  if (m_focusBefore && view()->isAncestorOf(m_focusBefore)) m_focusBefore = nullptr;
  if (m_textField)
    m_textField->setFocus(Qt::OtherFocusReason);
  else
    view()->setFocus(Qt::OtherFocusReason);
}

void AlertController::viewWillDisappear(bool animated) {
  ViewController::viewWillDisappear(animated);
  // Before the view hides: a hidden focus widget would pass the keyboard on to the next field
  // in the window, which then selects all its text.
  QWidget* focus = view()->window()->focusWidget();
  // Acts only when the keyboard is inside the alert; if it has already moved elsewhere, it stays
  // there.
  if (!focus || !view()->isAncestorOf(focus)) return;
  // A remembered widget that has been hidden or deleted (the QPointer goes null) is skipped, and
  // the keyboard is cleared instead.
  if (m_focusBefore && m_focusBefore->isVisible())
    m_focusBefore->setFocus(Qt::OtherFocusReason);
  else
    focus->clearFocus();
}

bool AlertController::eventFilter(QObject* watched, QEvent* event) {
  if (watched == view() && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    int index = -1;
    if (key == Qt::Key_Return || key == Qt::Key_Enter)
      index = confirmButtonIndex();
    else if (key == Qt::Key_Escape)
      index = cancelButtonIndex();
    else
      return ViewController::eventFilter(watched, event);
    // The key is taken even when no button answers it, such as Escape on a two-button alert that
    // names no cancel.
    if (index >= 0) pressButton(index);
    return true;
  }
  return ViewController::eventFilter(watched, event);
}

void AlertController::loadView() {
  auto* backdrop = new QWidget;
  backdrop->setObjectName("AlertController");
  backdrop->setAttribute(Qt::WA_StyledBackground);
  backdrop->setStyleSheet("#AlertController { background: rgba(0,0,0,90); }");
  // Keys the alert's own widgets leave unused come here.
  backdrop->installEventFilter(this);
  auto* outer = new QVBoxLayout(backdrop);
  // An alert keeps 52 px on each side and sits between two stretches, centred; a sheet keeps 8 px
  // at the sides and bottom and, with only the stretch above it, sits at the bottom.
  outer->setContentsMargins(m_style == Style::Alert ? 52 : 8, 0, m_style == Style::Alert ? 52 : 8,
                            m_style == Style::Alert ? 0 : 8);
  outer->addStretch(1);

  auto* card = new QWidget(backdrop);
  card->setObjectName("alertCard");
  card->setAttribute(Qt::WA_StyledBackground);
  card->setStyleSheet("#alertCard { background: rgb(248,248,248); border-radius: 12px; }"
                      "QPushButton { border: none; border-top: 1px solid rgb(220,220,220);"
                      " color: rgb(0,122,255); font-size: 16px; padding: 10px; }");
  auto* col = new QVBoxLayout(card);
  col->setContentsMargins(0, 16, 0, 0);
  col->setSpacing(6);
  if (!m_title.isEmpty()) {
    QLabel* t = PlainText::label(m_title, card);
    t->setObjectName("alertTitle");
    t->setAlignment(Qt::AlignCenter);
    t->setStyleSheet("font-weight: bold; font-size: 16px;");
    col->addWidget(t);
  }
  if (!m_message.isEmpty()) {
    QLabel* m = PlainText::label(m_message, card);
    m->setObjectName("alertMessage");
    m->setAlignment(Qt::AlignCenter);
    m->setWordWrap(true);
    m->setContentsMargins(12, 0, 12, 8);
    col->addWidget(m);
  }
  if (m_hasTextField) {
    m_textField = new QLineEdit(card);
    m_textField->setObjectName("alertTextField");
    // Its own colours: the text-field tint the app sets for its dark forms is white.
    m_textField->setStyleSheet("margin: 0 12px 8px 12px; padding: 4px; font-size: 14px; color: black;"
                               " background: white; border: 1px solid rgb(200,200,200);"
                               " selection-background-color: rgb(0,122,255); selection-color: white;");
    col->addWidget(m_textField);
  }
  auto* buttons = new QWidget(card);
  // Only an alert of exactly two actions sets its buttons side by side; any other count, or a
  // sheet, stacks them.
  QBoxLayout* row = (m_actions.size() == 2 && m_style == Style::Alert)
                        ? static_cast<QBoxLayout*>(new QHBoxLayout(buttons))
                        : static_cast<QBoxLayout*>(new QVBoxLayout(buttons));
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  for (int i = 0; i < m_actions.size(); ++i) {
    auto* b = new QPushButton(m_actions[i].title, buttons);
    b->setObjectName(QString("alertButton%1").arg(i));
    // Clicks go through pressButton(), so the once-only rule covers mouse and keyboard alike.
    connect(b, &QPushButton::clicked, this, [this, i] { pressButton(i); });
    row->addWidget(b);
  }
  col->addWidget(buttons);
  outer->addWidget(card);
  if (m_style == Style::Alert) outer->addStretch(1);
  setView(backdrop);
}

}  // namespace platform
