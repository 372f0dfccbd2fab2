/*
 * Wraps a camera so it can be added to a session; a null device is refused with the error "no
 * camera", and on success any earlier error text is cleared.
 */
#include "platform/camera/CaptureDeviceInput.h"

#include "platform/camera/CaptureDevice.h"

namespace platform {

CaptureDeviceInput::CaptureDeviceInput(CaptureDevice* device, QObject* parent)
    : QObject(parent), m_device(device) {}

CaptureDeviceInput* CaptureDeviceInput::deviceInputWithDevice(CaptureDevice* device, QString* error, QObject* parent) {
  if (!device) {
    if (error) *error = QStringLiteral("no camera");
    return nullptr;
  }
  if (error) error->clear();
  return new CaptureDeviceInput(device, parent);
}

}  // namespace platform
