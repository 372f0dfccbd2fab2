#pragma once

#include <QImage>
#include <QObject>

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

signals:
  void frameReady(const QImage& frame);
};

}  // namespace platform
