#pragma once

#include <cmath>

// The timing curve of the home screen's slides: the side menu and the scene pieces snapping
// into place.
class SceneMotion {
public:
  static double easeInOut(double t) { return t < 0.5 ? 2 * t * t : 1 - std::pow(-2 * t + 2, 2) / 2; }
};
