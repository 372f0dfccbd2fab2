/*
 * Creates camera objects according to "camera.backend", wrapping real Qt Multimedia cameras or
 * synthetic ones, and each device owns its frame source as a child object. The focus, exposure and
 * white-balance setters change stored values only while the device is locked and only for
 * supported modes. On a real camera those values are pushed to the QCamera when the lock is
 * released. Focus mode 1 simulates a timed focus run through the scheduler.
 */
#include "platform/camera/CaptureDevice.h"

#include "platform/camera/MultimediaFrameSource.h"
#include "platform/camera/SyntheticFrameSource.h"
#include "platform/foundation/Config.h"
#include "platform/foundation/Log.h"

#include <QCamera>
#include <QMediaDevices>

namespace platform {

namespace {
// An unset value reads as "auto"; case and surrounding spaces are ignored.
QString backend() { return Config::value("camera.backend", "auto").trimmed().toLower(); }

CaptureDevice::Position positionOf(const QCameraDevice& camera) {
  switch (camera.position()) {
    case QCameraDevice::BackFace: return CaptureDevice::Position::Back;
    case QCameraDevice::FrontFace: return CaptureDevice::Position::Front;
    default: return CaptureDevice::Position::Unspecified;
  }
}
}  // namespace

CaptureDevice::CaptureDevice(Kind kind, Position position, const QString& name, QObject* parent)
    : QObject(parent), m_kind(kind), m_position(position), m_name(name) {}

CaptureDevice* CaptureDevice::synthetic(Position position, QObject* parent) {
  const QString name = position == Position::Front ? QStringLiteral("Synthetic front camera")
                                                   : QStringLiteral("Synthetic camera");
  auto* device = new CaptureDevice(Kind::Synthetic, position, name, parent);
  // Parenting the source to the device deletes it together with the device.
  device->m_source = new SyntheticFrameSource(device);
  return device;
}

CaptureDevice* CaptureDevice::defaultVideoDevice(QObject* parent) {
  const QString b = backend();
  if (b == "none") return nullptr;
  // Any value other than "none" and "synthetic" tries a real camera first. Only "multimedia"
  // refuses the synthetic fallback, so unknown values behave like "auto".
  if (b != "synthetic") {
    const QCameraDevice camera = QMediaDevices::defaultVideoInput();
    if (!camera.isNull()) {
      auto* device = new CaptureDevice(Kind::Multimedia, positionOf(camera), camera.description(), parent);
      device->m_source = new MultimediaFrameSource(camera, device);
      return device;
    }
    if (b == "multimedia") {
      qCWarning(lcMedia) << "no camera on this machine";
      return nullptr;
    }
  }
  return synthetic(Position::Back, parent);
}

QList<CaptureDevice*> CaptureDevice::devices(QObject* parent) {
  const QString b = backend();
  if (b == "none") return {};
  if (b != "synthetic") {
    QList<CaptureDevice*> out;
    for (const QCameraDevice& camera : QMediaDevices::videoInputs()) {
      auto* device = new CaptureDevice(Kind::Multimedia, positionOf(camera), camera.description(), parent);
      device->m_source = new MultimediaFrameSource(camera, device);
      out.append(device);
    }
    // Each call creates new objects, owned through `parent`.
    if (!out.isEmpty() || b == "multimedia") return out;
  }
  // The synthetic fallback always yields two cameras, back first, then front.
  return {synthetic(Position::Back, parent), synthetic(Position::Front, parent)};
}

QSize CaptureDevice::stillSize() const { return m_source ? m_source->stillSize() : QSize(); }

// Without a source the size is empty and the orientation is 1.
int CaptureDevice::stillOrientation() const { return m_source ? m_source->stillOrientation() : 1; }

bool CaptureDevice::lockForConfiguration(QString* error) {
  // While a failure text is set, every lock fails with it and the lock state is left untouched.
  if (!m_lockFailure.isEmpty()) {
    if (error) *error = m_lockFailure;
    return false;
  }
  m_locked = true;
  if (error) error->clear();
  return true;
}

void CaptureDevice::unlockForConfiguration() {
  // An unmatched unlock does nothing, so settings reach the camera only after a successful lock.
  if (!m_locked) return;
  m_locked = false;
  applyToCamera();
}

void CaptureDevice::setFocusPointOfInterest(const QPointF& p) {
  if (m_locked && m_caps.focusPointOfInterest) m_focusPoint = p;
}

void CaptureDevice::setFocusMode(int mode) {
  if (!m_locked || !isFocusModeSupported(mode)) return;
  m_focusMode = mode;
  // Modes 0 and 2 are only stored; only mode 1 starts a run.
  if (mode != 1) return;
  // A focus run: the lens adjusts for a moment, then settles.
  setAdjustingFocus(true);
  // Cancelling the pending run means repeated mode-1 calls give a single true→false change, ending
  // kFocusRunMs after the last call.
  Scheduler::instance().cancel(m_focusRun);
  m_focusRun = Scheduler::instance().after(kFocusRunMs, [this] {
    m_focusRun = 0;
    setAdjustingFocus(false);
  }, this);
}

void CaptureDevice::setExposurePointOfInterest(const QPointF& p) {
  if (m_locked && m_caps.exposurePointOfInterest) m_exposurePoint = p;
}

void CaptureDevice::setExposureMode(int mode) {
  if (m_locked && isExposureModeSupported(mode)) m_exposureMode = mode;
}

void CaptureDevice::setWhiteBalanceMode(int mode) {
  if (m_locked && isWhiteBalanceModeSupported(mode)) m_whiteBalanceMode = mode;
}

void CaptureDevice::setAdjustingFocus(bool on) {
  // Emits only on an actual change.
  if (m_adjustingFocus == on) return;
  m_adjustingFocus = on;
  emit adjustingFocusChanged(on);
}

// A real camera takes what it supports of the settings when the lock is released.
void CaptureDevice::applyToCamera() {
  auto* source = qobject_cast<MultimediaFrameSource*>(m_source);
  QCamera* camera = source ? source->camera() : nullptr;
  // Synthetic sources have no QCamera, so for them the stored values are all there is.
  if (!camera) return;
  // Mode 0 maps to manual focus; modes 1 and 2 both map to auto.
  const QCamera::FocusMode focus = m_focusMode == 0 ? QCamera::FocusModeManual : QCamera::FocusModeAuto;
  if (camera->isFocusModeSupported(focus)) camera->setFocusMode(focus);
  if (camera->supportedFeatures().testFlag(QCamera::Feature::CustomFocusPoint))
    camera->setCustomFocusPoint(m_focusPoint);
  // White balance and exposure are switched to auto only when not locked (0); mode 0 leaves the
  // camera's current mode alone. The exposure point is not passed on.
  if (camera->isWhiteBalanceModeSupported(QCamera::WhiteBalanceAuto) && m_whiteBalanceMode != 0)
    camera->setWhiteBalanceMode(QCamera::WhiteBalanceAuto);
  if (camera->isExposureModeSupported(QCamera::ExposureAuto) && m_exposureMode != 0)
    camera->setExposureMode(QCamera::ExposureAuto);
}

}  // namespace platform
