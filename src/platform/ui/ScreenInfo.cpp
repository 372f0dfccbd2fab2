/*
 * Reports the screen mode in pixels from, in order, a test override, a valid setting, or else the
 * window size scaled by the pixel ratio.
 */
#include "platform/ui/ScreenInfo.h"

#include "platform/foundation/Config.h"
#include "platform/ui/Image.h"
#include "platform/ui/Window.h"

#include <cmath>

namespace platform {
namespace {
QSize g_override;
}

QSize ScreenInfo::currentModeSize() {
  if (g_override.isValid()) return g_override;
  const QStringList parts = Config::value("screen.mode", QString()).split('x');
  if (parts.size() == 2) {
    bool okW = false, okH = false;
    const QSize s(parts[0].toInt(&okW), parts[1].toInt(&okH));
    // A setting such as "1080x0" or "wide" fails here and falls through to the computed size.
    if (okW && okH && !s.isEmpty()) return s;
  }
  const qreal ratio = Image::screenPixelRatio();
  // At a pixel ratio of 2 this gives 750 × 1334.
  return QSize(int(std::lround(Window::kWidth * ratio)), int(std::lround(Window::kHeight * ratio)));
}

void ScreenInfo::setCurrentModeSize(const QSize& pixels) { g_override = pixels; }

}  // namespace platform
