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

void VolumeButtons::captureKeys(QWidget* view) {
  if (!view || m_views.contains(view)) return;
  m_views.append(view);
  connect(view, &QObject::destroyed, this, [this] { updateFilter(); });
  updateFilter();
}

void VolumeButtons::releaseKeys(QWidget* view) {
  if (view) disconnect(view, &QObject::destroyed, this, nullptr);
  m_views.removeAll(view);
  updateFilter();
}

void VolumeButtons::updateFilter() {
  m_views.removeAll(nullptr);
  const bool wanted = !m_views.isEmpty() && QCoreApplication::instance();
  if (wanted == m_filtering) return;
  m_filtering = wanted;
  if (wanted)
    QCoreApplication::instance()->installEventFilter(this);
  else if (QCoreApplication::instance())
    QCoreApplication::instance()->removeEventFilter(this);
}

bool VolumeButtons::isCapturing() const {
  for (const QPointer<QWidget>& v : m_views)
    if (v && v->isVisible()) return true;
  return false;
}

void VolumeButtons::change(const QString& reason) {
  emit volumeChanged(reason);
  NotificationCenter::defaultCenter().post(kVolumeDidChangeNotification, QVariantMap{{kReasonKey, reason}});
}

bool VolumeButtons::eventFilter(QObject* watched, QEvent* event) {
  // Only the key press itself counts, once, as the window receives it (not every widget on the
  // way) and not its auto-repeat.
  if (event->type() == QEvent::KeyPress && watched->isWindowType() && isCapturing()) {
    auto* key = static_cast<QKeyEvent*>(event);
    if ((key->key() == Qt::Key_VolumeUp || key->key() == Qt::Key_VolumeDown) && !key->isAutoRepeat()) {
      change(kExplicitVolumeChange);
      return true;  // the volume of the desktop is not the app's to change
    }
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace platform
