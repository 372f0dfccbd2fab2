#pragma once

#include "platform/camera/CaptureSession.h"

#include <QImage>
#include <QObject>
#include <QPointer>

namespace platform {

// Something a capture session feeds its frames to (a code detector, a still-picture taker).
class CaptureOutput : public QObject {
  Q_OBJECT
public:
  using QObject::QObject;

  // The session the output was added to, if any.
  CaptureSession* session() const { return m_session; }

protected:
  friend class CaptureSession;
  // Main thread, only while the session runs and may film.
  virtual void captureFrame(const QImage& frame) = 0;
  virtual void sessionDidStart() {}
  virtual void sessionDidStop() {}

private:
  QPointer<CaptureSession> m_session;
};

}  // namespace platform
