#include "platform/ui/PagingScrollView.h"

#include <QKeyEvent>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace platform {

namespace {
constexpr int kNotch = 120;
double easeOut(double t) { return 1 - std::pow(1 - t, 3); }
}  // namespace

PagingScrollView::PagingScrollView(QWidget* parent) : QScrollArea(parent) {
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setWidgetResizable(false);
  setFocusPolicy(Qt::StrongFocus);
}

int PagingScrollView::maxOffset() const { return std::max(0, (m_pageCount - 1) * pageWidth()); }

int PagingScrollView::contentOffset() const { return horizontalScrollBar()->value(); }

void PagingScrollView::setPageCount(int count) {
  m_pageCount = std::max(0, count);
  if (QWidget* content = widget()) content->resize(std::max(1, m_pageCount * pageWidth()), height());
  // A hidden view gets its resize later; the range must hold the pages now.
  horizontalScrollBar()->setRange(0, maxOffset());
}

void PagingScrollView::applyOffset(double x) {
  horizontalScrollBar()->setValue(int(std::lround(std::clamp(x, 0.0, double(maxOffset())))));
}

int PagingScrollView::basePage() const {
  if (m_settleTimer && m_target >= 0) return m_target;
  const int w = std::max(1, pageWidth());
  return int(std::lround(double(contentOffset()) / w));
}

void PagingScrollView::stopSettling() {
  if (m_settleTimer) Scheduler::instance().cancel(m_settleTimer);
  m_settleTimer = 0;
  m_target = -1;
}

void PagingScrollView::setPage(int page) {
  stopSettling();
  m_dragging = false;
  m_scrolling = false;
  m_wheelAngle = 0;
  applyOffset(double(std::clamp(page, 0, std::max(0, m_pageCount - 1))) * pageWidth());
}

void PagingScrollView::scrollToPage(int page, bool animated) {
  stopSettling();
  if (m_pageCount <= 0) return;
  page = std::clamp(page, 0, m_pageCount - 1);
  const double from = contentOffset();
  const double to = double(page) * pageWidth();
  if (!animated || from == to) {
    applyOffset(to);
    emit didEndDecelerating(page);
    return;
  }
  m_target = page;
  const qint64 start = Scheduler::instance().nowMs();
  m_settleTimer = Scheduler::instance().every(
      kFrameMs,
      [this, from, to, start] {
        const double t = std::min(1.0, double(Scheduler::instance().nowMs() - start) / kSettleMs);
        if (t >= 1) {
          finishSettling();
          return;
        }
        applyOffset(from + (to - from) * easeOut(t));
      },
      this);
}

void PagingScrollView::finishSettling() {
  if (!m_settleTimer) return;
  const int page = m_target;
  stopSettling();
  applyOffset(double(page) * pageWidth());
  emit didEndDecelerating(page);
}

// --- Drag -----------------------------------------------------------------------------------

void PagingScrollView::beginDrag(double pressGlobalX, quint64 pressTimestamp) {
  // A finger stops a settling page where it is; the drag goes on from there.
  m_dragStartPage = basePage();
  stopSettling();
  m_dragging = true;
  m_pressX = pressGlobalX;
  m_pressOffset = contentOffset();
  m_lastOffset = m_pressOffset;
  m_lastTimestamp = pressTimestamp;
  m_velocity = 0;
}

void PagingScrollView::dragTo(double globalX, quint64 timestamp) {
  if (!m_dragging) return;
  applyOffset(m_pressOffset - (globalX - m_pressX));
  const double offset = contentOffset();
  // Only movement samples the speed: a release where the last move ended keeps the flick.
  if (timestamp > m_lastTimestamp && offset != m_lastOffset) {
    m_velocity = (offset - m_lastOffset) / double(timestamp - m_lastTimestamp);
    m_lastOffset = offset;
    m_lastTimestamp = timestamp;
  }
}

void PagingScrollView::endDrag(double globalX, quint64 timestamp) {
  if (!m_dragging) return;
  dragTo(globalX, timestamp);
  m_dragging = false;
  if (timestamp > m_lastTimestamp + kStillMs) m_velocity = 0;
  const double w = std::max(1, pageWidth());
  const double at = contentOffset() / w;
  int page = int(std::lround(at));
  if (m_velocity > kFlickVelocity) page = int(std::floor(at)) + 1;
  if (m_velocity < -kFlickVelocity) page = int(std::ceil(at)) - 1;
  // A drag turns one page at most.
  scrollToPage(std::clamp(page, m_dragStartPage - 1, m_dragStartPage + 1));
}

// --- Wheel, touchpad, keys ------------------------------------------------------------------

void PagingScrollView::wheelEvent(QWheelEvent* event) { scrollBy(event); }

void PagingScrollView::scrollBy(QWheelEvent* event) {
  event->accept();
  if (m_dragging || m_pageCount <= 0) return;
  const QPoint pixels = event->pixelDelta();
  const QPoint angle = event->angleDelta();
  const Qt::ScrollPhase phase = event->phase();
  // A sideways or an upright wheel both page; the larger movement counts.
  auto along = [](const QPoint& d) { return std::abs(d.x()) >= std::abs(d.y()) ? d.x() : d.y(); };
  const bool touchpad = phase != Qt::NoScrollPhase || !pixels.isNull();
  if (!touchpad) {
    // Whole notches turn whole pages; a fine wheel adds up to a notch first.
    m_wheelAngle += along(angle);
    const int notches = m_wheelAngle / kNotch;
    if (notches == 0) return;
    m_wheelAngle -= notches * kNotch;
    scrollToPage(basePage() - notches);
    return;
  }
  // A touchpad follows the fingers, then settles once they lift (or stand still).
  if (phase == Qt::ScrollMomentum) return;  // the settle replaces the platform's coasting
  if (phase == Qt::ScrollEnd) {
    endScroll();
    return;
  }
  if (!m_scrolling) {
    // Fingers on the touchpad stop a settling page where it is.
    m_scrollStartPage = basePage();
    stopSettling();
    m_scrolling = true;
  }
  const int delta = pixels.isNull() ? along(angle) / 8 : along(pixels);
  if (delta != 0) applyOffset(contentOffset() - delta);
  Scheduler& scheduler = Scheduler::instance();
  scheduler.cancel(m_scrollIdle);
  m_scrollIdle = scheduler.after(
      kScrollIdleMs, [this] { endScroll(); }, this);
}

void PagingScrollView::endScroll() {
  Scheduler::instance().cancel(m_scrollIdle);
  m_scrollIdle = 0;
  if (!m_scrolling) return;
  m_scrolling = false;
  const int page = int(std::lround(double(contentOffset()) / std::max(1, pageWidth())));
  scrollToPage(std::clamp(page, m_scrollStartPage - 1, m_scrollStartPage + 1));
}

void PagingScrollView::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_PageUp:
      scrollToPage(basePage() - 1);
      break;
    case Qt::Key_Right:
    case Qt::Key_PageDown:
      scrollToPage(basePage() + 1);
      break;
    case Qt::Key_Home:
      scrollToPage(0);
      break;
    case Qt::Key_End:
      scrollToPage(m_pageCount - 1);
      break;
    default:
      QScrollArea::keyPressEvent(event);
      return;
  }
  event->accept();
}

}  // namespace platform
