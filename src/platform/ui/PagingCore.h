#pragma once

#include "platform/foundation/Scheduler.h"

#include <QObject>

#include <functional>

class QKeyEvent;
class QWheelEvent;

namespace platform {

// How a horizontal pager turns its pages, whatever draws them: a drag follows the finger and
// comes to rest on the nearest page, or on the next one when the finger flicked; one drag, one
// touchpad swipe turns one page at most; a wheel notch or an arrow key turns a page; every
// movement ends in a settle onto a whole page, which is reported once it rests. Speeds come from
// the events' timestamps; the settle runs on the Scheduler.
class PagingCore : public QObject {
  Q_OBJECT
public:
  static constexpr int kFrameMs = 16;
  // Points per millisecond that turn the page on release.
  static constexpr double kFlickVelocity = 0.3;
  // A finger that stood this long before lifting does not flick.
  static constexpr int kStillMs = 100;
  // A touchpad that sends no end of its gesture has ended it after this long without moving.
  static constexpr int kScrollIdleMs = 150;

  // What the core reads from and does to the pager that draws the pages.
  struct Pages {
    std::function<double()> width;
    std::function<int()> count;
    std::function<double()> offset;
    // Moves the content to `x` (the pager holds it within its pages); `report` is false for a
    // move asked for without a gesture.
    std::function<void(double x, bool report)> moveTo;
    // Came to rest on `page` after a gesture or a reported scroll.
    std::function<void(int page)> rested;
    // Optional: the user starts moving the pages from where they are (a drag, a touchpad
    // gesture, or a notch or key while the pages rest), before the first move.
    std::function<void()> began;
  };

  PagingCore(Pages pages, int settleMs, QObject* parent);

  // Moves to `page` (held within the pages); a reported move says where it rests, even when it
  // was there already.
  void scrollToPage(int page, bool animated = true, bool report = true);
  // Ends every movement where it is, a drag included, reporting nothing.
  void stop();
  // Ends a settle where it is, reporting nothing; a drag goes on.
  void stopSettling();
  bool isSettling() const { return m_settleTimer != 0; }
  // A settle under way ends on its page at once.
  void finishSettling();
  // The page a new step starts from: the one held or being settled on, else the nearest.
  int basePage() const;

  // A finger comes down on the pages: a settle stops where it is, and a drag that follows
  // counts from the page it was heading for.
  void hold();
  // The finger lifts without having dragged: a page left between two goes on to the nearest.
  void letGo();

  // A drag, in global x and the events' timestamps (ms): the press it started from, each move,
  // and the release.
  void beginDrag(double pressX, quint64 pressTimestamp);
  void dragTo(double x, quint64 timestamp);
  void endDrag(double x, quint64 timestamp);
  bool isDragging() const { return m_dragging; }

  // A wheel or touchpad event.
  void wheel(QWheelEvent* event);
  // The arrow keys, Page Up and Down, Home and End; false for any other key.
  bool key(QKeyEvent* event);

private:
  double width() const;
  void endScroll();
  // A notch or a key turns to `page`: a new movement when the pages rest, else the one under way
  // goes on to it.
  void turnTo(int page);

  Pages m_pages;
  int m_settleMs;
  int m_target = -1;
  bool m_reportSettle = true;
  Scheduler::TimerId m_settleTimer = 0;
  bool m_held = false;
  int m_heldPage = 0;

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
