/*
 * Connects at most one camera input to any number of outputs. Running and filming are kept apart.
 * Running means outputs have been told the session started. Filming means the session is connected
 * to the input's frame source, which needs permission, an input and no open configuration. Each
 * frame goes to frameCaptured and then to every live output in order.
 */
#include "platform/camera/CaptureSession.h"

#include "platform/camera/CameraPermission.h"
#include "platform/camera/CaptureDevice.h"
#include "platform/camera/CaptureDeviceInput.h"
#include "platform/camera/CaptureOutput.h"
#include "platform/camera/FrameSource.h"

namespace platform {

CaptureSession::CaptureSession(QObject* parent) : QObject(parent) {}

// Stopping on destruction keeps the frame source from running on after its session is gone.
CaptureSession::~CaptureSession() { stopFilming(); }

bool CaptureSession::canAddInput(CaptureDeviceInput* input) const {
  // inputs() skips inputs that have been destroyed, so a deleted input frees the single slot.
  return input && input->device() && !input->device()->isInUseByAnotherApp() && inputs().isEmpty();
}

void CaptureSession::addInput(CaptureDeviceInput* input) {
  if (!canAddInput(input)) return;
  m_inputs.append(input);
  // Adding an input to a running, permitted session that is not being configured starts filming at
  // once.
  resumeFilming();
}

void CaptureSession::removeInput(CaptureDeviceInput* input) {
  if (!input || !inputs().contains(input)) return;
  // Filming stops before the input leaves, while its source can still be reached through inputs().
  stopFilming();
  m_inputs.removeAll(input);
}

void CaptureSession::commitConfiguration() {
  // Commits nest: filming resumes only once the counter is back at zero, and an extra commit
  // cannot push it below zero.
  if (m_configuring > 0) --m_configuring;
  resumeFilming();
}

bool CaptureSession::canAddOutput(CaptureOutput* output) const {
  return output && !outputs().contains(output);
}

void CaptureSession::addOutput(CaptureOutput* output) {
  if (!canAddOutput(output)) return;
  m_outputs.append(output);
  output->m_session = this;
  // An output added to a running session is told of the start right away, like outputs that were
  // present at start.
  if (m_running) output->sessionDidStart();
}

QList<CaptureDeviceInput*> CaptureSession::inputs() const {
  QList<CaptureDeviceInput*> out;
  for (const auto& i : m_inputs)
    if (i) out.append(i);
  return out;
}

QList<CaptureOutput*> CaptureSession::outputs() const {
  QList<CaptureOutput*> out;
  for (const auto& o : m_outputs)
    if (o) out.append(o);
  return out;
}

void CaptureSession::startRunning() {
  if (m_running) return;
  m_running = true;
  // Outputs learn of the start before permission is checked, so they are started even when the
  // camera is denied.
  for (CaptureOutput* o : outputs()) o->sessionDidStart();
  emit runningChanged(true);
  switch (CameraPermission::authorizationStatus()) {
    case CameraPermission::Status::Authorized:
      startFilming();
      break;
    case CameraPermission::Status::NotDetermined:
      CameraPermission::requestAccess([this](bool granted) {
        // The answer arrives later; checking m_running skips filming if the session was stopped in
        // the meantime.
        if (granted && m_running) startFilming();
      }, this);
      break;
    case CameraPermission::Status::Denied:
    case CameraPermission::Status::Restricted:
      break;  // runs, films nothing
  }
}

void CaptureSession::stopRunning() {
  if (!m_running) return;
  m_running = false;
  stopFilming();
  for (CaptureOutput* o : outputs()) o->sessionDidStop();
  emit runningChanged(false);
}

void CaptureSession::resumeFilming() {
  if (!m_configuring && m_running && !m_filming &&
      CameraPermission::authorizationStatus() == CameraPermission::Status::Authorized)
    startFilming();
}

void CaptureSession::startFilming() {
  if (m_filming) return;
  const QList<CaptureDeviceInput*> ins = inputs();
  if (ins.isEmpty()) return;
  CaptureDevice* device = ins.first()->device();
  FrameSource* source = device ? device->frameSource() : nullptr;
  if (!source) return;
  m_filming = true;
  // The connection is kept so stopFilming can cut exactly this link.
  m_frames = connect(source, &FrameSource::frameReady, this, &CaptureSession::onFrame);
  source->start();
}

void CaptureSession::stopFilming() {
  if (!m_filming) return;
  m_filming = false;
  disconnect(m_frames);
  // Every input's source is stopped, not just the one started.
  for (CaptureDeviceInput* in : inputs())
    if (in->device() && in->device()->frameSource()) in->device()->frameSource()->stop();
}

void CaptureSession::onFrame(const QImage& frame) {
  // Frames still queued after a stop are ignored.
  if (!m_running || !m_filming) return;
  m_lastFrame = frame;
  emit frameCaptured(frame);
  for (CaptureOutput* o : outputs()) {
    o->captureFrame(frame);
    if (!m_running) break;  // an output's delegate may stop the session
  }
}

}  // namespace platform
