#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

namespace platform {

class CaptureDevice;

// The link between a camera and a capture session.
class CaptureDeviceInput : public QObject {
  Q_OBJECT
public:
  // Null (with the reason in *error) when there is no device to film with.
  static CaptureDeviceInput* deviceInputWithDevice(CaptureDevice* device, QString* error = nullptr,
                                                   QObject* parent = nullptr);
  CaptureDevice* device() const { return m_device; }

private:
  CaptureDeviceInput(CaptureDevice* device, QObject* parent);
  QPointer<CaptureDevice> m_device;
};

}  // namespace platform
