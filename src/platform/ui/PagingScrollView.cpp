/*
 * A QScrollArea whose horizontal scroll-bar value is the content offset, with all paging handed to
 * a PagingCore through lambdas. The page width is the view width, the offset is read from the
 * scroll bar, moveTo clamps and sets it, and each rest emits didEndDecelerating. Wheel and key
 * events go straight to the core, while drags arrive from outside through the forwarding methods.
 */
#include "platform/ui/PagingScrollView.h"

#include <QKeyEvent>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace platform {

PagingScrollView::PagingScrollView(QWidget* parent) : QScrollArea(parent) {
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The area never resizes the content itself; setPageCount sizes it to the pages.
  setWidgetResizable(false);
  setFocusPolicy(Qt::StrongFocus);
  PagingCore::Pages pages;
  pages.width = [this] { return double(pageWidth()); };
  pages.count = [this] { return m_pageCount; };
  pages.offset = [this] { return double(contentOffset()); };
  // The report flag is ignored; every move sets the scroll bar.
  pages.moveTo = [this](double x, bool) { applyOffset(x); };
  pages.rested = [this](int page) { emit didEndDecelerating(page); };
  m_core = new PagingCore(std::move(pages), kSettleMs, this);
}

// Four pages 320 wide give a maximum of 960; zero pages give 0.
int PagingScrollView::maxOffset() const { return std::max(0, (m_pageCount - 1) * pageWidth()); }

int PagingScrollView::contentOffset() const { return horizontalScrollBar()->value(); }

void PagingScrollView::setPageCount(int count) {
  m_pageCount = std::max(0, count);
  // The content is kept at least 1 point wide even with no pages.
  if (QWidget* content = widget()) content->resize(std::max(1, m_pageCount * pageWidth()), height());
  // A hidden view gets its resize later; the range must hold the pages now.
  horizontalScrollBar()->setRange(0, maxOffset());
}

void PagingScrollView::applyOffset(double x) {
  // The offset is clamped into the page range and rounded to whole points.
  horizontalScrollBar()->setValue(int(std::lround(std::clamp(x, 0.0, double(maxOffset())))));
}

void PagingScrollView::setPage(int page) {
  // Stopping first keeps a running settle from pulling the view away from the new page.
  m_core->stop();
  applyOffset(double(std::clamp(page, 0, std::max(0, m_pageCount - 1))) * pageWidth());
}

void PagingScrollView::scrollToPage(int page, bool animated) { m_core->scrollToPage(page, animated); }

void PagingScrollView::wheelEvent(QWheelEvent* event) { m_core->wheel(event); }

void PagingScrollView::keyPressEvent(QKeyEvent* event) {
  // Keys the core does not handle fall back to the scroll area's own handling.
  if (m_core->key(event))
    event->accept();
  else
    QScrollArea::keyPressEvent(event);
}

}  // namespace platform
