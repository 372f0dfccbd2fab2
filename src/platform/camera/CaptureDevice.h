#pragma once

#include <QObject>
#include <QString>

namespace platform {

class FrameSource;

// A camera the app can film with. The default one is the system's default camera when the
// machine has one, the synthetic camera otherwise; the setting "camera.backend" picks one
// ("auto", "multimedia", "synthetic", "none").
class CaptureDevice : public QObject {
  Q_OBJECT
public:
  enum class Kind { Multimedia, Synthetic };

  // Null when the setting says "none" or asks for a real camera the machine does not have.
  static CaptureDevice* defaultVideoDevice(QObject* parent = nullptr);

  Kind kind() const { return m_kind; }
  QString localizedName() const { return m_name; }
  FrameSource* frameSource() const { return m_source; }

private:
  CaptureDevice(Kind kind, const QString& name, QObject* parent);
  Kind m_kind;
  QString m_name;
  FrameSource* m_source = nullptr;
};

}  // namespace platform
