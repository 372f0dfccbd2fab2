#include "platform/ui/DragScroll.h"

#include <QAbstractScrollArea>
#include <QScroller>
#include <QScrollerProperties>

namespace platform {

void DragScroll::enable(QAbstractScrollArea* area) {
  if (!area || !area->viewport()) return;
  QWidget* viewport = area->viewport();
  QScroller::grabGesture(viewport, QScroller::LeftMouseButtonGesture);
  QScrollerProperties props = QScroller::scroller(viewport)->scrollerProperties();
  // Lists scroll one way: a sideways wobble of the finger does not move them sideways.
  props.setScrollMetric(QScrollerProperties::HorizontalOvershootPolicy,
                        QVariant::fromValue(QScrollerProperties::OvershootAlwaysOff));
  QScroller::scroller(viewport)->setScrollerProperties(props);
}

bool DragScroll::isEnabled(const QAbstractScrollArea* area) {
  return area && area->viewport() && QScroller::hasScroller(area->viewport());
}

}  // namespace platform
