#pragma once

#include "platform/camera/FrameSource.h"

#include <QCameraDevice>
#include <QMediaCaptureSession>

class QCamera;
class QVideoFrame;
class QVideoSink;

namespace platform {

// A real camera through QtMultimedia.
class MultimediaFrameSource : public FrameSource {
  Q_OBJECT
public:
  explicit MultimediaFrameSource(const QCameraDevice& device, QObject* parent = nullptr);
  ~MultimediaFrameSource() override;

  void start() override;
  void stop() override;
  bool isActive() const override { return m_active; }
  QCameraDevice cameraDevice() const { return m_device; }

private:
  void onFrame(const QVideoFrame& frame);
  QCameraDevice m_device;
  QCamera* m_camera = nullptr;
  QVideoSink* m_sink = nullptr;
  QMediaCaptureSession m_capture;
  bool m_active = false;
};

}  // namespace platform
