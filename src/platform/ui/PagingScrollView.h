#pragma once

#include "platform/ui/PagingCore.h"

#include <QScrollArea>

namespace platform {

// A horizontal scroll view that pages: whatever moves it (a drag of the mouse or a finger, a
// flick, the wheel, a touchpad, the arrow keys) it comes to rest on a whole page, and says so
// once it rests. Pages are as wide as the view.
class PagingScrollView : public QScrollArea {
  Q_OBJECT
public:
  static constexpr int kSettleMs = 250;
  static constexpr int kFrameMs = PagingCore::kFrameMs;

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
  bool isSettling() const { return m_core->isSettling(); }
  // A settle under way ends on its page at once.
  void finishSettling() { m_core->finishSettling(); }

  // A drag that a page recognised, in global x and the events' timestamps (ms): the press it
  // started from, each move, and the release.
  void beginDrag(double pressGlobalX, quint64 pressTimestamp) { m_core->beginDrag(pressGlobalX, pressTimestamp); }
  void dragTo(double globalX, quint64 timestamp) { m_core->dragTo(globalX, timestamp); }
  void endDrag(double globalX, quint64 timestamp) { m_core->endDrag(globalX, timestamp); }
  bool isDragging() const { return m_core->isDragging(); }
  // A wheel or touchpad event over a page that does not scroll itself.
  void scrollBy(QWheelEvent* event) { m_core->wheel(event); }

signals:
  // Came to rest on `page`.
  void didEndDecelerating(int page);

protected:
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

private:
  int maxOffset() const;
  void applyOffset(double x);

  int m_pageCount = 0;
  PagingCore* m_core;
};

}  // namespace platform
