#include "platform/camera/VolumeButtons.h"

#include "platform/foundation/NotificationCenter.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QVariantMap>

namespace platform {

VolumeButtons& VolumeButtons::instance() {
  static VolumeButtons* buttons = new VolumeButtons;  // lives for the process
  return *buttons;
}

void VolumeButtons::listenForKeys() {
  if (m_listening || !QCoreApplication::instance()) return;
  m_listening = true;
  QCoreApplication::instance()->installEventFilter(this);
}

void VolumeButtons::change(const QString& reason) {
  emit volumeChanged(reason);
  NotificationCenter::defaultCenter().post(kVolumeDidChangeNotification, QVariantMap{{kReasonKey, reason}});
}

bool VolumeButtons::eventFilter(QObject* watched, QEvent* event) {
  // Only the key press itself counts, once, as the window receives it (not every widget on the
  // way) and not its auto-repeat.
  if (event->type() == QEvent::KeyPress && watched->isWindowType()) {
    auto* key = static_cast<QKeyEvent*>(event);
    if ((key->key() == Qt::Key_VolumeUp || key->key() == Qt::Key_VolumeDown) && !key->isAutoRepeat()) {
      change(kExplicitVolumeChange);
      return true;  // the volume of the desktop is not the app's to change
    }
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace platform
