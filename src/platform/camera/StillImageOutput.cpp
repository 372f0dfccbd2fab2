/*
 * Finds the device of the session's first input and forwards still requests to its frame source.
 * When the output has no session, the session is not filming, or there is no source, the
 * completion gets a null photo and an error on a thread-pool worker.
 */
#include "platform/camera/StillImageOutput.h"

#include "platform/camera/CaptureDevice.h"
#include "platform/camera/CaptureDeviceInput.h"
#include "platform/camera/CaptureSession.h"

#include <QThreadPool>

namespace platform {

CaptureDevice* StillImageOutput::device() const {
  CaptureSession* s = session();
  const QList<CaptureDeviceInput*> ins = s ? s->inputs() : QList<CaptureDeviceInput*>();
  return ins.isEmpty() ? nullptr : ins.first()->device();
}

void StillImageOutput::captureStillImageAsynchronously(FrameSource::StillCompletion done) {
  CaptureSession* s = session();
  CaptureDevice* camera = device();
  FrameSource* source = camera ? camera->frameSource() : nullptr;
  if (!s || !s->isFilming() || !source) {
    const QString error = !s ? "the output is in no session" : "the session is not filming";
    QThreadPool::globalInstance()->start([done = std::move(done), error] {
      if (done) done(StillPhoto{}, error);
    });
    return;
  }
  source->captureStill(std::move(done));
}

}  // namespace platform
