#include "platform/camera/MultimediaFrameSource.h"

#include "platform/foundation/Log.h"

#include <QCamera>
#include <QVideoFrame>
#include <QVideoSink>

namespace platform {

MultimediaFrameSource::MultimediaFrameSource(const QCameraDevice& device, QObject* parent)
    : FrameSource(parent), m_device(device) {
  m_camera = new QCamera(device, this);
  m_sink = new QVideoSink(this);
  m_capture.setCamera(m_camera);
  m_capture.setVideoSink(m_sink);
  // The sink may call from a rendering thread; the queued hop keeps frames on the main thread.
  connect(m_sink, &QVideoSink::videoFrameChanged, this, &MultimediaFrameSource::onFrame, Qt::QueuedConnection);
  connect(m_camera, &QCamera::errorOccurred, this, [this](QCamera::Error, const QString& text) {
    qCWarning(lcMedia).noquote() << "camera" << m_device.description() << "failed:" << text;
  });
}

MultimediaFrameSource::~MultimediaFrameSource() { stop(); }

void MultimediaFrameSource::start() {
  if (m_active) return;
  m_active = true;
  m_camera->start();
}

void MultimediaFrameSource::stop() {
  if (!m_active) return;
  m_active = false;
  m_camera->stop();
}

void MultimediaFrameSource::onFrame(const QVideoFrame& frame) {
  if (!m_active || !frame.isValid()) return;
  const QImage image = frame.toImage();
  if (!image.isNull()) emit frameReady(image);
}

}  // namespace platform
