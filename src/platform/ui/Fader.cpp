/*
 * Shows a widget's opacity through a graphics opacity effect or through the window opacity, chosen
 * once in the constructor. fadeTo runs two scheduler timers: a per-frame step that interpolates
 * from the starting opacity by elapsed time, and an end timer that cancels both and sets the exact
 * target.
 */
#include "platform/ui/Fader.h"

#include <QGraphicsOpacityEffect>
#include <QWidget>

namespace platform {

Fader::Fader(QWidget* target) : QObject(target), m_target(target) {
  if (!target->isWindow()) {
    m_effect = new QGraphicsOpacityEffect(target);
    target->setGraphicsEffect(m_effect);
  }
  setOpacity(1.0);
}

qreal Fader::opacity() const { return m_opacity; }

void Fader::setOpacity(qreal opacity) {
  m_opacity = qBound<qreal>(0.0, opacity, 1.0);
  if (m_effect) {
    m_effect->setOpacity(m_opacity);
  } else {
    m_target->setWindowOpacity(m_opacity);
  }
}

void Fader::stop() {
  Scheduler& scheduler = Scheduler::instance();
  scheduler.cancel(m_step);
  scheduler.cancel(m_end);
  m_step = m_end = 0;
}

void Fader::fadeTo(qreal target, int ms, std::function<void()> done) {
  stop();
  Scheduler& scheduler = Scheduler::instance();
  const qreal from = opacity();
  const qint64 start = scheduler.nowMs();
  // At least 1, so a zero duration does not divide by zero in the step; the end timer still fires
  // after `ms`.
  const qreal length = qMax(ms, 1);
  m_step = scheduler.every(kFrameMs, [this, from, target, start, length] {
    const qreal t = qMin<qreal>(1.0, qreal(Scheduler::instance().nowMs() - start) / length);
    setOpacity(from + (target - from) * t);
  }, this);
  m_end = scheduler.after(ms, [this, target, done = std::move(done)] {
    stop();
    setOpacity(target);
    if (done) done();
  }, this);
}

}  // namespace platform
