#include "platform/ui/RefreshHeader.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollBar>
#include <QScroller>

namespace platform {

namespace {
// The list's viewport margins are for its subclasses to set; reached here through a pointer to
// the member, so any list can make room for its header.
struct ListMargins : QAbstractScrollArea {
  static void setTop(QAbstractScrollArea* list, int top) {
    using SetMargins = void (QAbstractScrollArea::*)(int, int, int, int);
    (list->*static_cast<SetMargins>(&ListMargins::setViewportMargins))(0, top, 0, 0);
  }
};
}  // namespace

RefreshHeader::RefreshHeader(QAbstractScrollArea* list) : QWidget(list), m_list(list), m_listObject(list) {
  setObjectName("refreshHeader");
  setAttribute(Qt::WA_TransparentForMouseEvents);
  m_label = new QLabel(this);
  m_label->setObjectName("refreshTitle");
  m_label->setTextFormat(Qt::PlainText);
  m_label->setAlignment(Qt::AlignCenter);
  m_label->setStyleSheet("color: white; font-size: 13px; background: transparent;");
  m_spinner = new RingSpinner(this);
  m_spinner->setObjectName("refreshSpinner");
  list->viewport()->installEventFilter(this);
  list->installEventFilter(this);
  place();
  hide();
}

QString RefreshHeader::titleFor(State state) const {
  // Pulled, but not far enough yet: still the idle title.
  return m_titles[int(state == State::Pulling ? State::Idle : state)];
}

void RefreshHeader::setTitle(const QString& title, State state) {
  m_titles[int(state)] = title;
  m_label->setText(titleFor(m_state));
}

QString RefreshHeader::title() const { return m_label->text(); }

void RefreshHeader::place() {
  setGeometry(0, 0, m_list->width(), kHeight);
  m_label->setGeometry(0, 0, width(), kHeight);
  m_spinner->setGeometry(width() / 2 - 80, (kHeight - 18) / 2, 18, 18);
}

void RefreshHeader::setState(State state) {
  m_state = state;
  m_label->setText(titleFor(state));
  if (state == State::Refreshing) m_spinner->startAnimating();
  else m_spinner->stopAnimating();
  m_spinner->setVisible(state == State::Refreshing);
  // While refreshing the rows make room for the header instead of lying under it.
  ListMargins::setTop(m_list, state == State::Refreshing ? kHeight : 0);
  setVisible(state != State::Idle);
  raise();
}

void RefreshHeader::beginRefreshing() {
  if (m_state == State::Refreshing) return;
  setState(State::Refreshing);
  emit refreshRequested();
}

void RefreshHeader::endRefreshing() {
  if (m_state == State::Refreshing) setState(State::Idle);
}

bool RefreshHeader::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_listObject) {
    if (event->type() == QEvent::Resize) place();
    return false;
  }
  if (m_state == State::Refreshing) return false;
  // Only moves and the mouse matter here. The viewport also reports its own end while the list
  // around it is already half destroyed, when the list must not be touched.
  const QEvent::Type type = event->type();
  if (type != QEvent::Move && type != QEvent::MouseButtonPress && type != QEvent::MouseMove &&
      type != QEvent::MouseButtonRelease)
    return false;
  if (QScroller::hasScroller(static_cast<QWidget*>(watched))) {
    // A list that drags itself follows the finger past its top: the pull is how far its
    // viewport has been moved down.
    if (event->type() == QEvent::Move) followScroller();
    return false;
  }
  switch (event->type()) {
    case QEvent::MouseButtonPress:
      // Only a drag that starts with the list at its top pulls the header.
      m_tracking = m_list->verticalScrollBar()->value() == m_list->verticalScrollBar()->minimum();
      m_pressY = static_cast<QMouseEvent*>(event)->position().toPoint().y();
      break;
    case QEvent::MouseMove:
      if (m_tracking) {
        const int pulled = static_cast<QMouseEvent*>(event)->position().toPoint().y() - m_pressY;
        setState(pulled <= 0 ? State::Idle : pulled >= kTriggerDistance ? State::ReadyToRefresh : State::Pulling);
      }
      break;
    case QEvent::MouseButtonRelease:
      if (m_tracking) {
        m_tracking = false;
        if (m_state == State::ReadyToRefresh) beginRefreshing();
        else setState(State::Idle);
      }
      break;
    default:
      break;
  }
  return false;
}

void RefreshHeader::followScroller() {
  QScroller* scroller = QScroller::scroller(m_list->viewport());
  if (!m_followsScroller) {
    m_followsScroller = true;
    connect(scroller, &QScroller::stateChanged, this, [this](QScroller::State state) {
      if (state == QScroller::Dragging || m_state == State::Refreshing) return;
      // The finger has lifted.
      if (m_state == State::ReadyToRefresh) beginRefreshing();
      else if (m_state == State::Pulling) setState(State::Idle);
    });
  }
  if (scroller->state() != QScroller::Dragging) return;
  const int pulled = m_list->viewport()->y();
  setState(pulled <= 0 ? State::Idle : pulled >= kTriggerDistance ? State::ReadyToRefresh : State::Pulling);
}

}  // namespace platform
