#pragma once

#include "platform/photos/OrientedImage.h"

#include <QString>

// What CameraImageHelper tells its delegate.
class AVHelperDelegate {
public:
  virtual ~AVHelperDelegate() = default;
  // A finished, cropped shot and the position of the camera that took it (1 back, 2 front).
  // Called on the thread that completed the shot, never the main thread: move view work there.
  virtual void didFinishedCapture(const platform::OrientedImage& image, int cameraPosition) = 0;
  // "Locked", "Auto", "Continuous" or "".
  virtual void foucusStatus(const QString& status) = 0;
};
