#pragma once

#include <QSize>

namespace platform {

// The main screen's current display mode in pixels: the phone-sized window at the screen's
// pixel ratio, or what the setting "screen.mode" ("<width>x<height>") or a test gives.
class ScreenInfo {
public:
  static QSize currentModeSize();
  // An empty size goes back to the window's.
  static void setCurrentModeSize(const QSize& pixels);
};

}  // namespace platform
