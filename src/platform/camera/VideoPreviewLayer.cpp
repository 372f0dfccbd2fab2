/*
 * Keeps the latest frame from the session's frameCaptured signal and paints it centred on black.
 * The frame is fitted, cropped to fill or stretched according to the gravity, and flipped for a
 * front camera. Geometry queries map layer coordinates through CameraGeometry using the first
 * input's still size and orientation. The mirror is undone first, so the result refers to the
 * camera's own picture.
 */
#include "platform/camera/VideoPreviewLayer.h"

#include "platform/camera/CameraGeometry.h"
#include "platform/camera/CaptureDevice.h"
#include "platform/camera/CaptureDeviceInput.h"
#include "platform/camera/CaptureSession.h"

#include <QPainter>

namespace platform {

VideoPreviewLayer::VideoPreviewLayer(CaptureSession* session, QWidget* parent)
    : QWidget(parent), m_session(session) {
  // paintEvent fills the whole rect black before anything else, so the widget is always fully
  // painted.
  setAttribute(Qt::WA_OpaquePaintEvent);
  if (session) {
    connect(session, &CaptureSession::frameCaptured, this, [this](const QImage& frame) {
      m_frame = frame;
      update();
    });
  }
}

void VideoPreviewLayer::setVideoGravity(Gravity g) {
  m_gravity = g;
  update();
}

CaptureDevice* VideoPreviewLayer::camera() const {
  const QList<CaptureDeviceInput*> ins = m_session ? m_session->inputs() : QList<CaptureDeviceInput*>();
  return ins.isEmpty() ? nullptr : ins.first()->device();
}

bool VideoPreviewLayer::isVideoMirrored() const {
  const CaptureDevice* c = camera();
  return c && c->position() == CaptureDevice::Position::Front;
}

QRectF VideoPreviewLayer::metadataOutputRectOfInterestForRect(const QRectF& layerRect) const {
  const CaptureDevice* c = camera();
  if (!c) return {};
  // On a mirrored preview the user's left is the camera's right.
  const QRectF r = isVideoMirrored()
                       ? QRectF(width() - layerRect.right(), layerRect.top(), layerRect.width(), layerRect.height())
                       : layerRect;
  // Example: on a 375-wide mirrored layer, a rect at x 50 with width 100 is mapped as x 225.
  return CameraGeometry::outputRectOfInterest(r, size(), c->stillSize(), c->stillOrientation());
}

QPointF VideoPreviewLayer::captureDevicePointOfInterestForPoint(const QPointF& layerPoint) const {
  // A zero-size rect's top-left carries the point through; with no camera this gives (0, 0) from
  // the empty rect.
  return metadataOutputRectOfInterestForRect(QRectF(layerPoint, QSizeF(0, 0))).topLeft();
}

void VideoPreviewLayer::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), Qt::black);
  if (m_frame.isNull()) return;
  QSizeF target = size();
  if (m_gravity != Gravity::Resize)
    target = QSizeF(m_frame.size()).scaled(size(), m_gravity == Gravity::ResizeAspectFill
                                                        ? Qt::KeepAspectRatioByExpanding
                                                        : Qt::KeepAspectRatio);
  // With ResizeAspect, a 750 × 1334 frame in a 375 × 400 widget becomes about 224.9 × 400 at x ≈
  // 75. With ResizeAspectFill it becomes 375 × 667 at y = −133.5, so the top and bottom are cut
  // off.
  const QRectF r((width() - target.width()) / 2, (height() - target.height()) / 2, target.width(), target.height());
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  // The flip is about the widget's vertical centre, so the centred rect stays in place.
  if (isVideoMirrored()) {
    p.translate(width(), 0);
    p.scale(-1, 1);
  }
  p.drawImage(r, m_frame);
}

}  // namespace platform
