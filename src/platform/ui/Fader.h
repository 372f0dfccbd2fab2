#pragma once

#include "platform/foundation/Scheduler.h"

#include <QObject>

#include <functional>

class QGraphicsOpacityEffect;
class QWidget;

namespace platform {

// Fades a widget's opacity on the scheduler: a step per frame, and the last step exactly when
// the fade is due, whatever the frame length. Owned by (and installed on) the widget it fades.
class Fader : public QObject {
  Q_OBJECT
public:
  static constexpr int kFrameMs = 16;

  explicit Fader(QWidget* target);

  qreal opacity() const;
  void setOpacity(qreal opacity);
  // Starts from the current opacity; a fade already running is replaced (its `done` dropped).
  void fadeTo(qreal target, int ms, std::function<void()> done = {});
  void stop();
  bool isFading() const { return m_step != 0; }

private:
  QGraphicsOpacityEffect* m_effect;
  Scheduler::TimerId m_step = 0;
  Scheduler::TimerId m_end = 0;
};

}  // namespace platform
