#pragma once

#include "platform/camera/CaptureOutput.h"
#include "platform/camera/FrameSource.h"

namespace platform {

class CaptureDevice;

// Takes still shots (JPEG) from the camera of the session it belongs to. The completion runs on
// a worker thread, never on the main thread: with the photo, or with a null photo and the error
// when the session is not filming (stopped, no camera, no permission) or the camera fails.
class StillImageOutput : public CaptureOutput {
  Q_OBJECT
public:
  using CaptureOutput::CaptureOutput;

  // The still is asked for at once; the camera it comes from is the one filming now.
  void captureStillImageAsynchronously(FrameSource::StillCompletion done);
  // The camera the session films with, or null.
  CaptureDevice* device() const;

protected:
  void captureFrame(const QImage&) override {}
};

}  // namespace platform
