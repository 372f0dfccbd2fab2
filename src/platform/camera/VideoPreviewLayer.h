#pragma once

#include "platform/camera/CaptureDevice.h"
#include "platform/camera/CaptureSession.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

namespace platform {

// Shows what a capture session films (black until a frame arrives).
class VideoPreviewLayer : public QWidget {
  Q_OBJECT
public:
  enum class Gravity { ResizeAspect, ResizeAspectFill, Resize };

  explicit VideoPreviewLayer(CaptureSession* session, QWidget* parent = nullptr);

  CaptureSession* session() const { return m_session; }
  void setVideoGravity(Gravity g);
  Gravity videoGravity() const { return m_gravity; }
  QImage currentFrame() const { return m_frame; }
  // A front camera's picture shows mirrored, as a phone's preview does; the front shots are
  // saved mirrored too, so the photo is what the user saw.
  bool isVideoMirrored() const;

  // A rectangle of this layer → the same area of the camera's stills, normalised (see
  // CameraGeometry); empty without a camera.
  QRectF metadataOutputRectOfInterestForRect(const QRectF& layerRect) const;
  // A point of this layer → the camera's normalised point of interest.
  QPointF captureDevicePointOfInterestForPoint(const QPointF& layerPoint) const;

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  CaptureDevice* camera() const;
  QPointer<CaptureSession> m_session;
  Gravity m_gravity = Gravity::ResizeAspect;
  QImage m_frame;
};

}  // namespace platform
