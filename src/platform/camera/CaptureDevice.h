#pragma once

#include "platform/foundation/Scheduler.h"

#include <QList>
#include <QObject>
#include <QPointF>
#include <QSize>
#include <QString>

namespace platform {

class FrameSource;

// A camera the app can film with. The default one is the system's default camera when the
// machine has one, the synthetic camera otherwise; the setting "camera.backend" picks one
// ("auto", "multimedia", "synthetic", "none"). The synthetic backend has a back and a front
// camera, as a phone does.
//
// Focus, exposure and white balance follow the phone's rules: change them only between
// lockForConfiguration() and unlockForConfiguration(), and only in modes the camera supports.
// Modes: focus 0 locked, 1 auto (one focus run), 2 continuous; exposure 0 locked, 1 auto,
// 2 continuous; white balance 0 locked, 1 auto, 2 continuous.
class CaptureDevice : public QObject {
  Q_OBJECT
public:
  enum class Kind { Multimedia, Synthetic };
  enum class Position { Unspecified = 0, Back = 1, Front = 2 };
  static constexpr int kFocusRunMs = 300;  // how long a synthetic focus run takes

  // What the camera can do; the synthetic cameras can be given other abilities (a fixed-focus
  // camera, say) and a lock that fails.
  struct Capabilities {
    bool focusPointOfInterest = true;
    QList<int> focusModes{0, 1, 2};
    bool exposurePointOfInterest = true;
    QList<int> exposureModes{0, 1, 2};
    QList<int> whiteBalanceModes{0, 1, 2};
  };

  // Null when the setting says "none" or asks for a real camera the machine does not have.
  static CaptureDevice* defaultVideoDevice(QObject* parent = nullptr);
  // Every camera, in the system's order; empty under "none".
  static QList<CaptureDevice*> devices(QObject* parent = nullptr);

  Kind kind() const { return m_kind; }
  Position position() const { return m_position; }
  QString localizedName() const { return m_name; }
  FrameSource* frameSource() const { return m_source; }
  // The stills' stored pixel size and EXIF orientation.
  QSize stillSize() const;
  int stillOrientation() const;

  bool lockForConfiguration(QString* error = nullptr);
  void unlockForConfiguration();
  bool isLockedForConfiguration() const { return m_locked; }

  bool isFocusPointOfInterestSupported() const { return m_caps.focusPointOfInterest; }
  bool isFocusModeSupported(int mode) const { return m_caps.focusModes.contains(mode); }
  bool isExposurePointOfInterestSupported() const { return m_caps.exposurePointOfInterest; }
  bool isExposureModeSupported(int mode) const { return m_caps.exposureModes.contains(mode); }
  bool isWhiteBalanceModeSupported(int mode) const { return m_caps.whiteBalanceModes.contains(mode); }

  // Ignored unless locked and supported. Focus mode 1 starts a focus run: adjustingFocus goes
  // true, then false when the run ends.
  void setFocusPointOfInterest(const QPointF& p);
  void setFocusMode(int mode);
  void setExposurePointOfInterest(const QPointF& p);
  void setExposureMode(int mode);
  void setWhiteBalanceMode(int mode);
  QPointF focusPointOfInterest() const { return m_focusPoint; }
  int focusMode() const { return m_focusMode; }
  QPointF exposurePointOfInterest() const { return m_exposurePoint; }
  int exposureMode() const { return m_exposureMode; }
  int whiteBalanceMode() const { return m_whiteBalanceMode; }
  bool isAdjustingFocus() const { return m_adjustingFocus; }

  void setCapabilities(const Capabilities& caps) { m_caps = caps; }
  Capabilities capabilities() const { return m_caps; }
  // An empty text lets locks succeed again.
  void setLockFailure(const QString& error) { m_lockFailure = error; }
  // A camera another app holds cannot join a session.
  bool isInUseByAnotherApp() const { return m_inUseElsewhere; }
  void setInUseByAnotherApp(bool inUse) { m_inUseElsewhere = inUse; }

signals:
  void adjustingFocusChanged(bool adjusting);

private:
  CaptureDevice(Kind kind, Position position, const QString& name, QObject* parent);
  static CaptureDevice* synthetic(Position position, QObject* parent);
  void setAdjustingFocus(bool on);
  void applyToCamera();

  Kind m_kind;
  Position m_position;
  QString m_name;
  FrameSource* m_source = nullptr;
  Capabilities m_caps;
  QString m_lockFailure;
  bool m_locked = false;
  bool m_inUseElsewhere = false;
  QPointF m_focusPoint{0.5, 0.5};
  QPointF m_exposurePoint{0.5, 0.5};
  int m_focusMode = 2;
  int m_exposureMode = 2;
  int m_whiteBalanceMode = 2;
  bool m_adjustingFocus = false;
  Scheduler::TimerId m_focusRun = 0;
};

}  // namespace platform
