#pragma once

#include "platform/foundation/Scheduler.h"

#include <QScrollArea>

namespace platform {

// A horizontal scroll view that pages: whatever moves it (a drag of the mouse or a finger, a
// flick, the wheel, a touchpad, the arrow keys) it comes to rest on a whole page, and says so
// once it rests. Pages are as wide as the view.
class PagingScrollView : public QScrollArea {
  Q_OBJECT
public:
  static constexpr int kSettleMs = 250;
  static constexpr int kFrameMs = 16;
  // A touchpad that sends no end of its gesture has ended it after this long without moving.
  static constexpr int kScrollIdleMs = 150;
  // Points per millisecond that turn the page on release.
  static constexpr double kFlickVelocity = 0.3;
  // A finger that stood this long before lifting does not flick.
  static constexpr int kStillMs = 100;

  explicit PagingScrollView(QWidget* parent = nullptr);

  // Sizes the content to `count` pages of the view's size.
  void setPageCount(int count);
  int pageCount() const { return m_pageCount; }
  int pageWidth() const { return width(); }
  int contentOffset() const;
  // Shows `page` at once, ending any movement; no rest is reported.
  void setPage(int page);
  // Moves to `page` (held within the pages), and reports the rest.
  void scrollToPage(int page, bool animated = true);
  bool isSettling() const { return m_settleTimer != 0; }
  // A settle under way ends on its page at once.
  void finishSettling();

  // A drag that a page recognised, in global x and the events' timestamps (ms): the press it
  // started from, each move, and the release.
  void beginDrag(double pressGlobalX, quint64 pressTimestamp);
  void dragTo(double globalX, quint64 timestamp);
  void endDrag(double globalX, quint64 timestamp);
  bool isDragging() const { return m_dragging; }
  // A wheel or touchpad event over a page that does not scroll itself.
  void scrollBy(QWheelEvent* event);

signals:
  // Came to rest on `page`.
  void didEndDecelerating(int page);

protected:
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

private:
  int maxOffset() const;
  void applyOffset(double x);
  // The page a new step starts from: the one being settled on, else the nearest.
  int basePage() const;
  void stopSettling();
  void endScroll();

  int m_pageCount = 0;
  int m_target = -1;
  Scheduler::TimerId m_settleTimer = 0;

  bool m_dragging = false;
  double m_pressX = 0;
  double m_pressOffset = 0;
  int m_dragStartPage = 0;
  double m_lastOffset = 0;
  quint64 m_lastTimestamp = 0;
  double m_velocity = 0;  // points per ms, positive towards later pages

  int m_wheelAngle = 0;      // notches not yet turned into pages, in eighths of a degree
  bool m_scrolling = false;  // a touchpad gesture under way
  int m_scrollStartPage = 0;
  Scheduler::TimerId m_scrollIdle = 0;
};

}  // namespace platform
