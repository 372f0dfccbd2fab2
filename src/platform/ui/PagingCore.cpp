/*
 * Turns drags, wheel notches, touchpad gestures and keys into page turns on a pager that it
 * reaches only through the Pages callbacks. Gestures move the content directly with moveTo and end
 * in scrollToPage. That either jumps or starts a Scheduler timer that eases to the page over
 * m_settleMs and then calls rested. basePage picks the page a new step counts from, so a step that
 * interrupts a settle starts from the settle's target rather than the current offset. The held,
 * dragging and scrolling flags keep the different inputs from acting at once.
 */
#include "platform/ui/PagingCore.h"

#include <QKeyEvent>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace platform {

namespace {
// One standard wheel notch in angleDelta units, which are eighths of a degree.
constexpr int kNotch = 120;
// Cubic ease-out: at t=0.5 it gives 1-0.125=0.875, so most of the distance is covered early.
double easeOut(double t) { return 1 - std::pow(1 - t, 3); }
}  // namespace

PagingCore::PagingCore(Pages pages, int settleMs, QObject* parent)
    : QObject(parent), m_pages(std::move(pages)), m_settleMs(std::max(1, settleMs)) {}

// A zero-width pager counts as 1 wide, so page maths never divides by zero.
double PagingCore::width() const { return std::max(1.0, m_pages.width()); }

int PagingCore::basePage() const {
  if (m_held) return m_heldPage;
  if (m_settleTimer && m_target >= 0) return m_target;
  // With offset 250 and width 100, 2.5 rounds away from zero to page 3.
  return int(std::lround(m_pages.offset() / width()));
}

void PagingCore::stopSettling() {
  if (m_settleTimer) Scheduler::instance().cancel(m_settleTimer);
  m_settleTimer = 0;
  m_target = -1;
}

void PagingCore::stop() {
  stopSettling();
  Scheduler::instance().cancel(m_scrollIdle);
  m_scrollIdle = 0;
  m_held = false;
  m_dragging = false;
  m_scrolling = false;
  m_wheelAngle = 0;
}

void PagingCore::scrollToPage(int page, bool animated, bool report) {
  stopSettling();
  const int count = m_pages.count();
  // With no pages, nothing moves and nothing is reported.
  if (count <= 0) return;
  page = std::clamp(page, 0, count - 1);
  const double from = m_pages.offset();
  const double to = page * m_pages.width();
  // The immediate path still reports the rest when the content was already on the page.
  if (!animated || from == to) {
    m_pages.moveTo(to, report);
    if (report) m_pages.rested(page);
    return;
  }
  m_target = page;
  m_reportSettle = report;
  const qint64 start = Scheduler::instance().nowMs();
  m_settleTimer = Scheduler::instance().every(
      kFrameMs,
      [this, from, to, start] {
        // Progress comes from elapsed time rather than frame count, so a late frame jumps ahead.
        const double t = std::min(1.0, double(Scheduler::instance().nowMs() - start) / m_settleMs);
        if (t >= 1) {
          finishSettling();
          return;
        }
        // For example, going from 0 to 320 at t=0.5 moves the content to 280.
        m_pages.moveTo(from + (to - from) * easeOut(t), m_reportSettle);
      },
      this);
}

void PagingCore::finishSettling() {
  if (!m_settleTimer) return;
  const int page = m_target;
  const bool report = m_reportSettle;
  stopSettling();
  // The settle ends exactly on the page's offset, whatever the last eased frame reached.
  m_pages.moveTo(page * m_pages.width(), report);
  if (report) m_pages.rested(page);
}

// --- Finger -------------------------------------------------------------------------------

void PagingCore::hold() {
  // basePage is read before stopSettling, which clears the target it would return.
  m_heldPage = basePage();
  stopSettling();
  m_held = true;
}

void PagingCore::letGo() {
  if (!m_held || m_dragging) return;
  m_held = false;
  const double at = m_pages.offset() / width();
  // Only an offset that sits off a whole page, beyond a 1e-6 tolerance, starts a settle.
  if (m_pages.count() > 0 && std::abs(at - std::round(at)) * width() > 1e-6) scrollToPage(int(std::lround(at)));
}

void PagingCore::beginDrag(double pressX, quint64 pressTimestamp) {
  // A drag that catches a settling page counts from the page it was heading for.
  m_dragStartPage = basePage();
  // The hold is cleared only after basePage has read the held page.
  m_held = false;
  stopSettling();
  if (m_pages.began) m_pages.began();
  m_dragging = true;
  m_pressX = pressX;
  m_pressOffset = m_pages.offset();
  m_lastOffset = m_pressOffset;
  m_lastTimestamp = pressTimestamp;
  m_velocity = 0;
}

void PagingCore::dragTo(double x, quint64 timestamp) {
  if (!m_dragging) return;
  // The content moves against the finger: a finger moving 30 points left raises the offset by 30.
  m_pages.moveTo(m_pressOffset - (x - m_pressX), true);
  const double offset = m_pages.offset();
  // Only movement samples the speed: a release or a move where the last move ended keeps the
  // flick.
  if (timestamp > m_lastTimestamp && offset != m_lastOffset) {
    // For example, an offset going from 100 to 130 in 50 ms gives 0.6 points/ms, enough to flick.
    m_velocity = (offset - m_lastOffset) / double(timestamp - m_lastTimestamp);
    m_lastOffset = offset;
    m_lastTimestamp = timestamp;
  }
}

void PagingCore::endDrag(double x, quint64 timestamp) {
  if (!m_dragging) return;
  dragTo(x, timestamp);
  m_dragging = false;
  // If the last real move was more than kStillMs before the release, the finger counts as still.
  if (timestamp > m_lastTimestamp + kStillMs) m_velocity = 0;
  const double at = m_pages.offset() / width();
  int page = int(std::lround(at));
  // At 2.2 with a speed of 0.5, the page becomes floor(2.2)+1 = 3, where plain rounding would give
  // 2.
  if (m_velocity > kFlickVelocity) page = int(std::floor(at)) + 1;
  if (m_velocity < -kFlickVelocity) page = int(std::ceil(at)) - 1;
  // A drag turns one page at most.
  scrollToPage(std::clamp(page, m_dragStartPage - 1, m_dragStartPage + 1));
}

// --- Wheel and touchpad -------------------------------------------------------------------

void PagingCore::wheel(QWheelEvent* event) {
  // The event is always accepted, so it does not reach parent widgets even when it is ignored.
  event->accept();
  if (m_dragging || m_pages.count() <= 0) return;
  const QPoint pixels = event->pixelDelta();
  const QPoint angle = event->angleDelta();
  const Qt::ScrollPhase phase = event->phase();
  // A sideways or an upright wheel both page; the larger movement counts.
  auto along = [](const QPoint& d) { return std::abs(d.x()) >= std::abs(d.y()) ? d.x() : d.y(); };
  const bool touchpad = phase != Qt::NoScrollPhase || !pixels.isNull();
  if (!touchpad) {
    // Whole notches turn whole pages; a fine wheel adds up to a notch first.
    m_wheelAngle += along(angle);
    // Division truncates toward zero: 200 gives one notch and leaves 80 to add to later events.
    const int notches = m_wheelAngle / kNotch;
    if (notches == 0) return;
    m_wheelAngle -= notches * kNotch;
    // A positive angle turns to an earlier page.
    turnTo(basePage() - notches);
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
    if (m_pages.began) m_pages.began();
    m_scrolling = true;
  }
  // Without a pixel delta, the angle in eighths is turned into degrees and used as points.
  const int delta = pixels.isNull() ? along(angle) / 8 : along(pixels);
  if (delta != 0) m_pages.moveTo(m_pages.offset() - delta, true);
  Scheduler& scheduler = Scheduler::instance();
  // Each event restarts the idle timer, so endScroll runs after kScrollIdleMs of silence if no
  // ScrollEnd arrives.
  scheduler.cancel(m_scrollIdle);
  m_scrollIdle = scheduler.after(
      kScrollIdleMs, [this] { endScroll(); }, this);
}

bool PagingCore::key(QKeyEvent* event) {
  int page = 0;
  switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_PageUp:
      page = basePage() - 1;
      break;
    case Qt::Key_Right:
    case Qt::Key_PageDown:
      page = basePage() + 1;
      break;
    case Qt::Key_Home:
      page = 0;
      break;
    case Qt::Key_End:
      page = m_pages.count() - 1;
      break;
    default:
      return false;
  }
  // A finger on the pages holds them.
  if (!m_dragging && m_pages.count() > 0) turnTo(page);
  // Handled keys are taken even while dragging or with no pages, so they never reach the parent.
  return true;
}

void PagingCore::turnTo(int page) {
  // began is sent only when no settle is running; a running one was already announced.
  if (!m_settleTimer && m_pages.began) m_pages.began();
  scrollToPage(page);
}

void PagingCore::endScroll() {
  Scheduler::instance().cancel(m_scrollIdle);
  m_scrollIdle = 0;
  if (!m_scrolling) return;
  m_scrolling = false;
  // The gesture turns at most one page from where it started.
  const int page = int(std::lround(m_pages.offset() / width()));
  scrollToPage(std::clamp(page, m_scrollStartPage - 1, m_scrollStartPage + 1));
}

}  // namespace platform
