#include "scenes/HomeScenePager.h"

#include "scenes/HomeCarouselModel.h"

#include <QMouseEvent>

#include <algorithm>
#include <cmath>

namespace {
constexpr double kDragThreshold = 6;    // points before a press becomes a drag
constexpr double kFlickVelocity = 0.35;  // points per millisecond that turn the page on release
constexpr qint64 kStillMs = 100;

double easeOut(double t) { return 1 - std::pow(1 - t, 3); }
}  // namespace

HomeScenePager::HomeScenePager(HomeCarouselModel* model, QWidget* parent) : QWidget(parent), m_model(model) {
  setObjectName("lightCollectionView");
  setAttribute(Qt::WA_NoSystemBackground);
  setMouseTracking(false);
}

QWidget* HomeScenePager::cellForPage(int page) const { return m_cells.value(page); }

double HomeScenePager::maxOffset() const { return std::max(0.0, (pageCount() - 1) * pageWidth()); }

void HomeScenePager::reloadData() {
  // A settle under way goes on to its page: the strip is clamped at every step, and stopping it
  // here would leave the strip between pages with no scene sent.
  for (const QPointer<QWidget>& cell : std::as_const(m_cells)) {
    if (cell) cell->deleteLater();
  }
  m_cells.clear();
  m_pageCount = std::max(0, m_model->allSceneCount());
  // The strip keeps its place unless it now ends before it.
  m_offset = std::clamp(m_offset, 0.0, maxOffset());
  updateCells();
  updateVisiblePages(true);
}

QWidget* HomeScenePager::makeCell(int p) {
  const int local = m_model->defaultSceneCount();
  QWidget* cell = nullptr;
  if (p >= local && m_cellFactory) cell = m_cellFactory(p, this);
  if (!cell) {
    cell = new QWidget(this);
    cell->setObjectName(p < local ? "EmptyCollectionViewCell_ID" : "HomeLightTypeCell");
    cell->setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  cell->setParent(this);
  cell->setProperty("page", p);
  watch(cell);
  cell->show();
  return cell;
}

void HomeScenePager::updateCells() {
  // A catalogue of thousands of scenes has as many pages; a cell exists only where it can be
  // seen or dragged into view.
  const double w = pageWidth();
  int first = 0;
  int last = -1;
  if (m_pageCount > 0) {
    const int at = w > 0 ? int(std::floor(m_offset / w + 1e-9)) : 0;
    first = std::max(0, at - 1);
    last = std::min(m_pageCount - 1, at + 2);
  }
  for (auto it = m_cells.begin(); it != m_cells.end();) {
    if (it.key() < first || it.key() > last || !it.value()) {
      if (it.value()) it.value()->deleteLater();
      it = m_cells.erase(it);
    } else {
      ++it;
    }
  }
  for (int p = first; p <= last; ++p)
    if (!m_cells.contains(p)) m_cells.insert(p, makeCell(p));
  layoutCells();
}

void HomeScenePager::watch(QWidget* widget) {
  widget->installEventFilter(this);
  for (QWidget* child : widget->findChildren<QWidget*>()) child->installEventFilter(this);
}

void HomeScenePager::layoutCells() {
  const int w = width();
  const int h = height();
  for (auto it = m_cells.cbegin(); it != m_cells.cend(); ++it) {
    if (it.value()) it.value()->setGeometry(int(std::lround(it.key() * w - m_offset)), 0, w, h);
  }
}

void HomeScenePager::updateVisiblePages(bool announce) {
  QSet<int> now;
  const double w = pageWidth();
  if (w > 0 && pageCount() > 0) {
    const int first = std::max(0, int(std::floor(m_offset / w + 1e-9)));
    const int last = std::min(pageCount() - 1, int(std::ceil((m_offset + w) / w - 1e-9)) - 1);
    for (int p = first; p <= last; ++p) now.insert(p);
  }
  QList<int> appearing;
  for (int p : now) {
    if (!m_visible.contains(p)) appearing.append(p);
  }
  std::sort(appearing.begin(), appearing.end());
  m_visible = now;
  if (!announce) return;
  for (int p : appearing) {
    emit cellWillDisplay(p, cellForPage(p));
    m_model->willDisplayPage(p);
  }
}

void HomeScenePager::applyOffset(double x, bool report) {
  m_offset = std::clamp(x, 0.0, maxOffset());
  updateCells();
  // A page about to be shown is announced before the step that slides it in.
  updateVisiblePages(report);
  if (report) m_model->scrollTo(m_offset);
}

void HomeScenePager::setContentOffset(double x, bool animated) {
  stopAnimation();
  const double target = std::clamp(x, 0.0, maxOffset());
  if (!animated || target == m_offset) {
    applyOffset(target, false);
    return;
  }
  const double from = m_offset;
  const qint64 start = platform::Scheduler::instance().nowMs();
  m_settleTimer = platform::Scheduler::instance().every(kFrameMs, [this, from, target, start] {
    const double t = std::min(1.0, (platform::Scheduler::instance().nowMs() - start) / double(kSettleMs));
    applyOffset(from + (target - from) * easeOut(t), false);
    if (t >= 1) stopAnimation();
  }, this);
}

void HomeScenePager::stopAnimation() {
  if (m_settleTimer) platform::Scheduler::instance().cancel(m_settleTimer);
  m_settleTimer = 0;
}

void HomeScenePager::pressAt(double globalX) {
  // A touch stops a settling strip where it is; a new drag starts from there.
  stopAnimation();
  m_pressed = true;
  m_dragging = false;
  m_pressX = globalX;
  m_pressOffset = m_offset;
  m_velocity = 0;
}

bool HomeScenePager::moveTo(double globalX) {
  if (!m_pressed || pageCount() == 0) return false;
  const double dx = globalX - m_pressX;
  if (!m_dragging) {
    if (std::abs(dx) < kDragThreshold) return false;
    m_dragging = true;
    m_dragStartPage = int(std::lround(m_offset / std::max(1.0, pageWidth())));
    m_lastSampleOffset = m_offset;
    m_lastSampleMs = platform::Scheduler::instance().nowMs();
    m_model->beginDrag(m_offset);
  }
  const qint64 now = platform::Scheduler::instance().nowMs();
  applyOffset(m_pressOffset - dx, true);
  if (now > m_lastSampleMs) {
    m_velocity = (m_offset - m_lastSampleOffset) / double(now - m_lastSampleMs);
    m_lastSampleOffset = m_offset;
    m_lastSampleMs = now;
  }
  return true;
}

void HomeScenePager::release() {
  const bool wasDragging = m_dragging;
  m_pressed = false;
  m_dragging = false;
  if (pageCount() == 0) return;
  const double w = std::max(1.0, pageWidth());
  if (!wasDragging) {
    // A tap that stopped a settle leaves the strip between pages: it goes on to the nearest
    // one, so the carousel always rests on a scene and lights it.
    const double nearest = std::lround(m_offset / w) * w;
    if (std::abs(m_offset - nearest) > 1e-6) settleTo(int(std::lround(m_offset / w)));
    return;
  }
  // A finger that stopped before lifting does not flick.
  if (platform::Scheduler::instance().nowMs() - m_lastSampleMs > kStillMs) m_velocity = 0;
  int target = int(std::lround(m_offset / w));
  if (m_velocity > kFlickVelocity) target = int(std::floor(m_offset / w)) + 1;
  if (m_velocity < -kFlickVelocity) target = int(std::floor(m_offset / w));
  // Paging turns at most one page per drag.
  target = std::clamp(target, std::max(0, m_dragStartPage - 1), std::min(pageCount() - 1, m_dragStartPage + 1));
  settleTo(target);
}

void HomeScenePager::settleTo(int page) {
  const double target = page * pageWidth();
  const double from = m_offset;
  const qint64 start = platform::Scheduler::instance().nowMs();
  auto finish = [this, target] {
    stopAnimation();
    applyOffset(target, true);
    m_model->restAt(m_offset);
  };
  if (from == target) {
    finish();
    return;
  }
  m_settleTimer = platform::Scheduler::instance().every(kFrameMs, [this, from, target, start, finish] {
    const double t = std::min(1.0, (platform::Scheduler::instance().nowMs() - start) / double(kSettleMs));
    if (t >= 1) {
      finish();
      return;
    }
    applyOffset(from + (target - from) * easeOut(t), true);
  }, this);
}

void HomeScenePager::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  pressAt(event->globalPosition().x());
  event->accept();
}

void HomeScenePager::mouseMoveEvent(QMouseEvent* event) {
  moveTo(event->globalPosition().x());
  event->accept();
}

void HomeScenePager::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  release();
  event->accept();
}

bool HomeScenePager::eventFilter(QObject* watched, QEvent* event) {
  // Pages with controls of their own (the download cell) still page when dragged: the press
  // goes to the control, and once the finger travels the drag belongs to the strip.
  switch (event->type()) {
    case QEvent::MouseButtonPress: {
      auto* e = static_cast<QMouseEvent*>(event);
      if (e->button() == Qt::LeftButton) pressAt(e->globalPosition().x());
      return false;
    }
    case QEvent::MouseMove: {
      auto* e = static_cast<QMouseEvent*>(event);
      return moveTo(e->globalPosition().x());
    }
    case QEvent::MouseButtonRelease: {
      auto* e = static_cast<QMouseEvent*>(event);
      if (e->button() != Qt::LeftButton) return false;
      const bool consumed = m_dragging;
      release();
      return consumed;
    }
    default:
      return QWidget::eventFilter(watched, event);
  }
}

void HomeScenePager::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Stay on the same page at the new width.
  const double oldWidth = event->oldSize().width();
  if (oldWidth > 0) {
    const int page = int(std::lround(m_offset / oldWidth));
    m_offset = std::clamp(page * pageWidth(), 0.0, maxOffset());
  }
  updateCells();
  updateVisiblePages(true);
}
