#include "platform/camera/CaptureDevice.h"

#include "platform/camera/MultimediaFrameSource.h"
#include "platform/camera/SyntheticFrameSource.h"
#include "platform/foundation/Config.h"
#include "platform/foundation/Log.h"

#include <QMediaDevices>

namespace platform {

CaptureDevice::CaptureDevice(Kind kind, const QString& name, QObject* parent)
    : QObject(parent), m_kind(kind), m_name(name) {}

CaptureDevice* CaptureDevice::defaultVideoDevice(QObject* parent) {
  const QString backend = Config::value("camera.backend", "auto").trimmed().toLower();
  if (backend == "none") return nullptr;
  if (backend != "synthetic") {
    const QCameraDevice camera = QMediaDevices::defaultVideoInput();
    if (!camera.isNull()) {
      auto* device = new CaptureDevice(Kind::Multimedia, camera.description(), parent);
      device->m_source = new MultimediaFrameSource(camera, device);
      return device;
    }
    if (backend == "multimedia") {
      qCWarning(lcMedia) << "no camera on this machine";
      return nullptr;
    }
  }
  auto* device = new CaptureDevice(Kind::Synthetic, QStringLiteral("Synthetic camera"), parent);
  device->m_source = new SyntheticFrameSource(device);
  return device;
}

}  // namespace platform
