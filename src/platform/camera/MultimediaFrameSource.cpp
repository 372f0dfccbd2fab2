/*
 * Wraps a QtMultimedia camera as a frame source. The camera feeds a video sink whose frames are
 * turned into images and emitted on the main thread while the source is active, and an image
 * capture that takes stills. Each still request is kept under its capture id in m_pendingStills.
 * The captured or error signal for that id takes the completion out and runs it on a thread-pool
 * worker. start and stop touch the camera only when the active flag actually changes, and the
 * destructor stops it.
 */
#include "platform/camera/MultimediaFrameSource.h"

#include "platform/foundation/Log.h"

#include "platform/photos/JpegCodec.h"

#include <QCamera>
#include <QImageCapture>
#include <QThreadPool>
#include <QVideoFrame>
#include <QVideoSink>

namespace platform {

MultimediaFrameSource::MultimediaFrameSource(const QCameraDevice& device, QObject* parent)
    : FrameSource(parent), m_device(device) {
  m_camera = new QCamera(device, this);
  m_sink = new QVideoSink(this);
  m_capture.setCamera(m_camera);
  m_capture.setVideoSink(m_sink);
  m_imageCapture = new QImageCapture(this);
  m_capture.setImageCapture(m_imageCapture);
  // The camera gives an upright picture; it is encoded on a worker, as a phone hands over JPEG.
  connect(m_imageCapture, &QImageCapture::imageCaptured, this, [this](int id, const QImage& image) {
    // take() removes the entry, so each id completes at most once; an unknown id yields an empty
    // function, which the check on done then skips.
    StillCompletion done = m_pendingStills.take(id);
    QThreadPool::globalInstance()->start([image, done = std::move(done)] {
      QString error;
      const QByteArray jpeg = JpegCodec::encode(image, JpegCodec::kDefaultQuality, 0, &error);
      // The orientation is 1 because the image is already upright. An empty encode gives a null
      // photo together with the codec's error text.
      if (done) done(jpeg.isEmpty() ? StillPhoto{} : StillPhoto{jpeg, image.size(), 1}, error);
    });
  });
  connect(m_imageCapture, &QImageCapture::errorOccurred, this,
          [this](int id, QImageCapture::Error, const QString& text) {
            StillCompletion done = m_pendingStills.take(id);
            QThreadPool::globalInstance()->start([text, done = std::move(done)] {
              if (done) done(StillPhoto{}, text);
            });
          });
  // The sink may call from a rendering thread; the queued hop keeps frames on the main thread.
  connect(m_sink, &QVideoSink::videoFrameChanged, this, &MultimediaFrameSource::onFrame, Qt::QueuedConnection);
  // Camera errors are only logged; frames simply stop arriving.
  connect(m_camera, &QCamera::errorOccurred, this, [this](QCamera::Error, const QString& text) {
    qCWarning(lcMedia).noquote() << "camera" << m_device.description() << "failed:" << text;
  });
}

// Calls stop() only when the source is active.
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

void MultimediaFrameSource::captureStill(StillCompletion done) {
  // capture() returns a negative id when it fails. An inactive source or a capture that is not
  // ready is given -1 as well, so every refusal goes down the same error path.
  const int id = m_active && m_imageCapture->isReadyForCapture() ? m_imageCapture->capture() : -1;
  if (id < 0) {
    QThreadPool::globalInstance()->start([done = std::move(done)] {
      if (done) done(StillPhoto{}, QStringLiteral("the camera is not ready for a shot"));
    });
    return;
  }
  // Kept until imageCaptured or errorOccurred with this id takes it out.
  m_pendingStills.insert(id, std::move(done));
}

QSize MultimediaFrameSource::stillSize() const {
  const QSize s = m_imageCapture->resolution();
  // When no resolution was set on the capture (an invalid size), the camera format's resolution is
  // used instead.
  return s.isValid() ? s : m_camera->cameraFormat().resolution();
}

void MultimediaFrameSource::onFrame(const QVideoFrame& frame) {
  // Frames already queued when stop() ran are dropped here.
  if (!m_active || !frame.isValid()) return;
  const QImage image = frame.toImage();
  if (!image.isNull()) emit frameReady(image);
}

}  // namespace platform
