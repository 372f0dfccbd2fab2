#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

namespace platform {

// The volume buttons, standing in for the phone's system volume notification: each change is
// posted on the default notification centre as kVolumeDidChangeNotification with a dictionary
// holding the reason under kReasonKey ("ExplicitVolumeChange" for a press of a button). The
// keyboard's volume keys count as presses only while a screen that asked for them is shown;
// otherwise they pass on as ordinary keys (the desktop's volume). Tests call change().
class VolumeButtons : public QObject {
  Q_OBJECT
public:
  static inline const QString kVolumeDidChangeNotification =
      QStringLiteral("AVSystemController_SystemVolumeDidChangeNotification");
  static inline const QString kReasonKey = QStringLiteral("AVSystemController_AudioVolumeChangeReasonNotificationParameter");
  static inline const QString kExplicitVolumeChange = QStringLiteral("ExplicitVolumeChange");

  static VolumeButtons& instance();

  // Takes the volume keys while `view` is visible; given back by releaseKeys(view), or when the
  // view is destroyed. A view asking twice is counted once.
  void captureKeys(QWidget* view);
  void releaseKeys(QWidget* view);
  // Whether a key press now would be taken.
  bool isCapturing() const;
  // Posts one volume change with that reason (main thread).
  void change(const QString& reason);

signals:
  void volumeChanged(const QString& reason);

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  VolumeButtons() = default;
  void updateFilter();
  QList<QPointer<QWidget>> m_views;
  bool m_filtering = false;
};

}  // namespace platform
