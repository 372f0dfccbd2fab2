#pragma once

class QAbstractScrollArea;

namespace platform {

// Lets a finger (the left mouse button) drag a scroll area's content, with the glide and the
// edge bounce of a phone's lists. A press that does not move is handed to the row or cell under
// it, so taps stay taps; a press that becomes a drag reaches no row.
class DragScroll {
public:
  static void enable(QAbstractScrollArea* area);
  static bool isEnabled(const QAbstractScrollArea* area);
};

}  // namespace platform
