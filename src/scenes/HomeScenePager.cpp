#include "scenes/HomeScenePager.h"

#include "scenes/HomeCarouselModel.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {
constexpr double kDragThreshold = 6;  // points before a press becomes a drag
}  // namespace

HomeScenePager::HomeScenePager(HomeCarouselModel* model, QWidget* parent) : QWidget(parent), m_model(model) {
  setObjectName("lightCollectionView");
  setAttribute(Qt::WA_NoSystemBackground);
  setMouseTracking(false);
  // The arrow keys turn the pages.
  setFocusPolicy(Qt::StrongFocus);
  platform::PagingCore::Pages pages;
  pages.width = [this] { return pageWidth(); };
  pages.count = [this] { return m_pageCount; };
  pages.offset = [this] { return m_offset; };
  pages.moveTo = [this](double x, bool report) { applyOffset(x, report); };
  pages.rested = [this](int) { m_model->restAt(m_offset); };
  pages.began = [this] { m_model->beginDrag(m_offset); };
  m_core = new platform::PagingCore(std::move(pages), kSettleMs, this);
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
  m_core->stopSettling();
  const double target = std::clamp(x, 0.0, maxOffset());
  if (!animated || target == m_offset) {
    applyOffset(target, false);
    return;
  }
  m_core->scrollToPage(int(std::lround(target / std::max(1.0, pageWidth()))), true, false);
}

void HomeScenePager::pressAt(double globalX, quint64 timestamp) {
  // A touch stops a settling strip where it is; a new drag starts from there.
  m_core->hold();
  m_pressed = true;
  m_pressX = globalX;
  m_pressTimestamp = timestamp;
}

bool HomeScenePager::moveTo(double globalX, quint64 timestamp) {
  if (!m_pressed || pageCount() == 0) return false;
  if (!m_core->isDragging()) {
    if (std::abs(globalX - m_pressX) < kDragThreshold) return false;
    m_core->beginDrag(m_pressX, m_pressTimestamp);
  }
  m_core->dragTo(globalX, timestamp);
  return true;
}

void HomeScenePager::release(double globalX, quint64 timestamp) {
  if (!m_pressed) return;
  m_pressed = false;
  if (m_core->isDragging()) {
    m_core->endDrag(globalX, timestamp);
  } else {
    // A tap that stopped a settle leaves the strip between pages: it goes on to the nearest
    // one, so the carousel always rests on a scene and lights it.
    m_core->letGo();
  }
}

void HomeScenePager::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  pressAt(event->globalPosition().x(), event->timestamp());
  event->accept();
}

void HomeScenePager::mouseMoveEvent(QMouseEvent* event) {
  moveTo(event->globalPosition().x(), event->timestamp());
  event->accept();
}

void HomeScenePager::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  release(event->globalPosition().x(), event->timestamp());
  event->accept();
}

void HomeScenePager::wheelEvent(QWheelEvent* event) { m_core->wheel(event); }

void HomeScenePager::keyPressEvent(QKeyEvent* event) {
  if (m_core->key(event))
    event->accept();
  else
    QWidget::keyPressEvent(event);
}

bool HomeScenePager::eventFilter(QObject* watched, QEvent* event) {
  // Pages with controls of their own (the download cell) still page when dragged: the press
  // goes to the control, and once the finger travels the drag belongs to the strip.
  switch (event->type()) {
    case QEvent::MouseButtonPress: {
      auto* e = static_cast<QMouseEvent*>(event);
      if (e->button() == Qt::LeftButton) pressAt(e->globalPosition().x(), e->timestamp());
      return false;
    }
    case QEvent::MouseMove: {
      auto* e = static_cast<QMouseEvent*>(event);
      return moveTo(e->globalPosition().x(), e->timestamp());
    }
    case QEvent::MouseButtonRelease: {
      auto* e = static_cast<QMouseEvent*>(event);
      if (e->button() != Qt::LeftButton) return false;
      const bool consumed = m_core->isDragging();
      release(e->globalPosition().x(), e->timestamp());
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
