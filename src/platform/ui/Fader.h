#pragma once

#include "platform/foundation/Scheduler.h"

#include <QObject>

#include <functional>

class QGraphicsOpacityEffect;
class QWidget;

namespace platform {

// Fades a widget's opacity on the scheduler: a step per frame, and the last step exactly when
// the fade is due, whatever the frame length. Owned by (and installed on) the widget it fades:
// an opacity effect for a child widget, the window opacity for a widget that is a window of its
// own when the fader is made.
class Fader : public QObject {
  Q_OBJECT
public:
  static constexpr int kFrameMs = 16;

  explicit Fader(QWidget* target);
  ~Fader() override { stop(); }

  qreal opacity() const;
  void setOpacity(qreal opacity);
  // Starts from the current opacity; a fade already running is replaced (its `done` dropped).
  void fadeTo(qreal target, int ms, std::function<void()> done = {});
  void stop();
  bool isFading() const { return m_step != 0; }

private:
  QWidget* m_target;
  QGraphicsOpacityEffect* m_effect = nullptr;  // null: the window opacity is used
  qreal m_opacity = 1.0;  // as set (the window opacity keeps only 8 bits)
  Scheduler::TimerId m_step = 0;
  Scheduler::TimerId m_end = 0;
};

}  // namespace platform
