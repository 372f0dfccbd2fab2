#pragma once

#include "platform/foundation/Scheduler.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace platform {

// A springy move of a widget's vertical centre to a target, overshooting and settling like a
// released spring. Runs on the Scheduler (virtual time in tests). At most one spring per key
// runs on a widget: a new one under the same key takes over from where the old one got to.
class SpringAnimation : public QObject {
  Q_OBJECT
public:
  static constexpr int kFrameMs = 16;

  // Starts at once. `bounciness` 0 (no overshoot) to 20 (very bouncy). The animation is a
  // child of the widget, found under `key`, and ends itself when the spring has settled.
  static SpringAnimation* moveCenterY(QWidget* widget, double toCenterY, double bounciness, const QString& key,
                                      std::function<void()> done = {});
  static SpringAnimation* running(QWidget* widget, const QString& key);

  // Where the spring is `t` ms after it started, for a start offset of `from - to`.
  double valueAt(double tMs) const;
  double durationMs() const { return m_durationMs; }
  double target() const { return m_to; }

private:
  SpringAnimation(QWidget* widget, double from, double to, double bounciness, std::function<void()> done);
  void step();

  QPointer<QWidget> m_widget;
  double m_from;
  double m_to;
  double m_zeta;
  double m_omega;
  double m_durationMs;
  qint64 m_start;
  Scheduler::TimerId m_timer = 0;
  std::function<void()> m_done;
};

}  // namespace platform
