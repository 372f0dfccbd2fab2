/*
 * Declares the QtMultimedia frame source. Its camera, sink and image capture are QObject children
 * of the source, and all three are joined through one QMediaCaptureSession member.
 */
#pragma once

#include "platform/camera/FrameSource.h"

#include <QCameraDevice>
#include <QHash>
#include <QMediaCaptureSession>

class QCamera;
class QImageCapture;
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
  void captureStill(StillCompletion done) override;
  QSize stillSize() const override;
  QCameraDevice cameraDevice() const { return m_device; }
  QCamera* camera() const { return m_camera; }

private:
  void onFrame(const QVideoFrame& frame);
  QCameraDevice m_device;
  QCamera* m_camera = nullptr;
  QVideoSink* m_sink = nullptr;
  QImageCapture* m_imageCapture = nullptr;
  // One completion for each outstanding capture id; removed when that id's image or error arrives.
  QHash<int, StillCompletion> m_pendingStills;
  QMediaCaptureSession m_capture;
  // Set by start() and cleared by stop(); it gates both frame delivery and still requests.
  bool m_active = false;
};

}  // namespace platform
