#pragma once

#include "platform/camera/StillPhoto.h"

#include <QImage>
#include <QObject>

#include <functional>

namespace platform {

// Where a capture device's pictures come from: a real camera or the synthetic one. Frames are
// upright pictures delivered on the main thread while the source is active.
class FrameSource : public QObject {
  Q_OBJECT
public:
  using QObject::QObject;

  virtual void start() = 0;
  virtual void stop() = 0;
  virtual bool isActive() const = 0;

  // A still shot; `done` runs on a worker thread with the photo, or a null photo and the error.
  using StillCompletion = std::function<void(const StillPhoto& photo, const QString& error)>;
  virtual void captureStill(StillCompletion done) = 0;
  // The stills' stored size and EXIF orientation (what the preview's geometry maps onto).
  virtual QSize stillSize() const = 0;
  virtual int stillOrientation() const { return 1; }

signals:
  void frameReady(const QImage& frame);
};

}  // namespace platform
