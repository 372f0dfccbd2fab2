#pragma once

#include <QObject>
#include <QString>

namespace platform {

// The volume buttons, standing in for the phone's system volume notification: each change is
// posted on the default notification centre as kVolumeDidChangeNotification with a dictionary
// holding the reason under kReasonKey ("ExplicitVolumeChange" for a press of a button). The
// keyboard's volume keys in any window of the app count as presses; tests call change().
class VolumeButtons : public QObject {
  Q_OBJECT
public:
  static inline const QString kVolumeDidChangeNotification =
      QStringLiteral("AVSystemController_SystemVolumeDidChangeNotification");
  static inline const QString kReasonKey = QStringLiteral("AVSystemController_AudioVolumeChangeReasonNotificationParameter");
  static inline const QString kExplicitVolumeChange = QStringLiteral("ExplicitVolumeChange");

  static VolumeButtons& instance();

  // Starts listening for the volume keys (once; later calls do nothing).
  void listenForKeys();
  // Posts one volume change with that reason (main thread).
  void change(const QString& reason);

signals:
  void volumeChanged(const QString& reason);

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  VolumeButtons() = default;
  bool m_listening = false;
};

}  // namespace platform
