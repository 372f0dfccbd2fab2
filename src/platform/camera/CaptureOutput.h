#pragma once

#include <QImage>
#include <QObject>

namespace platform {

class CaptureSession;

// Something a capture session feeds its frames to (a code detector, a still-picture taker).
class CaptureOutput : public QObject {
  Q_OBJECT
public:
  using QObject::QObject;

protected:
  friend class CaptureSession;
  // Main thread, only while the session runs and may film.
  virtual void captureFrame(const QImage& frame) = 0;
  virtual void sessionDidStart() {}
  virtual void sessionDidStop() {}
};

}  // namespace platform
