#pragma once

#include <QPointer>
#include <QWidget>

namespace platform {

// One entry of a navigation bar side: a custom view (usually a button) or a fixed space.
struct BarButtonItem {
  QPointer<QWidget> customView;
  int fixedSpace = 0;  // used when customView is null; may be negative

  static BarButtonItem withView(QWidget* view) { return {view, 0}; }
  static BarButtonItem space(int width) { return {nullptr, width}; }
};

}  // namespace platform
