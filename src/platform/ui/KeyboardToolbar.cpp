/*
 * Watches each given line edit with an event filter: focus-in makes it the current field and shows
 * the bar, and focus leaving for a widget outside the bar and its fields clears the current field
 * and hides the bar. Previous and next move focus to the nearest field in list order that is
 * visible in its window. refresh enables each button only when such a field exists on that side,
 * and pins the bar across the parent's bottom edge.
 */
#include "platform/ui/KeyboardToolbar.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

namespace platform {

KeyboardToolbar::KeyboardToolbar(const QList<QLineEdit*>& fields, QWidget* parent)
    : QWidget(parent),
      m_previous(new QPushButton(QStringLiteral("上一个"), this)),
      m_next(new QPushButton(QStringLiteral("下一个"), this)),
      m_done(new QPushButton(QStringLiteral("完成"), this)) {
  setObjectName("keyboardToolbar");
  setAttribute(Qt::WA_StyledBackground);
  setStyleSheet("QWidget#keyboardToolbar { background: rgb(240, 240, 242); border-top: 1px solid rgb(200, 200, 204); }"
                "QPushButton { border: none; color: rgb(0, 122, 255); font-size: 16px; padding: 0 12px; }"
                "QPushButton:disabled { color: rgb(170, 170, 176); }");
  // Pressing a button must not take the field's focus (that would end its editing).
  for (QPushButton* b : {m_previous, m_next, m_done}) b->setFocusPolicy(Qt::NoFocus);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(4, 0, 4, 0);
  row->addWidget(m_previous);
  row->addWidget(m_next);
  row->addStretch();
  row->addWidget(m_done);
  // Held by QPointer, so a deleted field reads as null and neighbour skips it.
  for (QLineEdit* f : fields) {
    m_fields.append(f);
    f->installEventFilter(this);
  }
  connect(m_previous, &QPushButton::clicked, this, &KeyboardToolbar::previous);
  connect(m_next, &QPushButton::clicked, this, &KeyboardToolbar::next);
  connect(m_done, &QPushButton::clicked, this, &KeyboardToolbar::done);
  hide();
}

bool KeyboardToolbar::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusIn) {
    for (const auto& f : m_fields)
      if (f == watched) beginEditing(f);
  } else if (event->type() == QEvent::FocusOut && watched == m_current) {
    // Focus on the bar's own buttons keeps editing going; anywhere else ends it.
    QWidget* now = QApplication::focusWidget();
    // Focus passing to another listed field is left to that field's FocusIn, so the bar does not
    // hide between the two; no focus widget at all ends editing.
    if (!now || (!isAncestorOf(now) && !m_fields.contains(qobject_cast<QLineEdit*>(now)))) {
      m_current = nullptr;
      refresh();
    }
  }
  return QWidget::eventFilter(watched, event);
}

void KeyboardToolbar::beginEditing(QLineEdit* field) {
  m_current = field;
  refresh();
}

QLineEdit* KeyboardToolbar::neighbour(int step) const {
  const int at = m_fields.indexOf(m_current);
  if (at < 0) return nullptr;
  // Walks outward from the current index by `step`; e.g. with fields A, B (hidden), C and A
  // current, next gives C and previous gives null.
  for (int i = at + step; i >= 0 && i < m_fields.size(); i += step)
    if (m_fields[i] && m_fields[i]->isVisibleTo(m_fields[i]->window())) return m_fields[i];
  return nullptr;
}

void KeyboardToolbar::previous() {
  if (QLineEdit* f = neighbour(-1)) {
    f->setFocus(Qt::BacktabFocusReason);
    beginEditing(f);
  }
}

void KeyboardToolbar::next() {
  if (QLineEdit* f = neighbour(1)) {
    f->setFocus(Qt::TabFocusReason);
    beginEditing(f);
  }
}

void KeyboardToolbar::done() {
  if (m_current) m_current->clearFocus();
  m_current = nullptr;
  refresh();
}

void KeyboardToolbar::refresh() {
  // With no current field the bar only hides; the button states are left as they were.
  if (!m_current) return hide();
  m_previous->setEnabled(neighbour(-1) != nullptr);
  m_next->setEnabled(neighbour(1) != nullptr);
  // Placed again on each refresh, so a resized parent is followed at the next change of field.
  if (QWidget* p = parentWidget()) setGeometry(0, p->height() - kHeight, p->width(), kHeight);
  show();
  raise();
}

}  // namespace platform
