/*
 * Moves a widget's vertical centre along a damped spring curve. moveCenterY replaces any spring
 * under the same key, and the constructor derives damping, frequency and a settle time. A
 * scheduler timer then calls step each frame until that time passes or the widget is gone, and
 * step then runs the callback and frees the animation.
 */
#include "platform/ui/SpringAnimation.h"

#include <algorithm>
#include <cmath>

namespace platform {

namespace {
constexpr double kNaturalPeriodMs = 450;
constexpr double kRestDistance = 0.5;  // points: closer than this counts as arrived
}  // namespace

SpringAnimation* SpringAnimation::running(QWidget* widget, const QString& key) {
  return widget ? widget->findChild<SpringAnimation*>(key, Qt::FindDirectChildrenOnly) : nullptr;
}

SpringAnimation* SpringAnimation::moveCenterY(QWidget* widget, double toCenterY, double bounciness,
                                              const QString& key, std::function<void()> done) {
  if (!widget) return nullptr;
  // The new spring starts from wherever the old one left the widget.
  delete running(widget, key);
  const double from = widget->y() + widget->height() / 2.0;
  auto* spring = new SpringAnimation(widget, from, toCenterY, bounciness, std::move(done));
  spring->setObjectName(key);
  return spring;
}

SpringAnimation::SpringAnimation(QWidget* widget, double from, double to, double bounciness,
                                 std::function<void()> done)
    : QObject(widget), m_widget(widget), m_from(from), m_to(to), m_done(std::move(done)) {
  // More bounce, less damping: 0 settles without overshoot, 20 rings for a while.
  m_zeta = std::clamp(1.0 - std::clamp(bounciness, 0.0, 20.0) / 25.0, 0.2, 1.0);
  // One undamped swing every 450 ms, so omega is about 0.014 per ms.
  m_omega = 2 * M_PI / kNaturalPeriodMs;
  const double distance = std::abs(from - to);
  // The time for the decay envelope to shrink from the start distance to 0.5 points. A 100-point
  // move at bounciness 0 (zeta 1) takes ln(200) / 0.014, about 380 ms, and at bounciness 20 (zeta
  // 0.2) about five times that.
  m_durationMs = distance <= kRestDistance ? 0 : std::log(distance / kRestDistance) / (m_zeta * m_omega);
  m_start = Scheduler::instance().nowMs();
  m_timer = Scheduler::instance().every(kFrameMs, [this] { step(); }, this);
}

double SpringAnimation::valueAt(double t) const {
  const double x0 = m_from - m_to;
  // Past the settle time it returns the target exactly, so the last frame lands on it.
  if (t >= m_durationMs) return m_to;
  const double decay = std::exp(-m_zeta * m_omega * t);
  if (m_zeta >= 1.0) return m_to + x0 * decay * (1 + m_omega * t);
  const double wd = m_omega * std::sqrt(1 - m_zeta * m_zeta);
  return m_to + decay * (x0 * std::cos(wd * t) + (m_zeta * m_omega * x0 / wd) * std::sin(wd * t));
}

void SpringAnimation::step() {
  const double t = double(Scheduler::instance().nowMs() - m_start);
  if (m_widget) {
    const double centre = valueAt(t);
    m_widget->move(m_widget->x(), int(std::lround(centre - m_widget->height() / 2.0)));
  }
  if (t < m_durationMs && m_widget) return;
  Scheduler::instance().cancel(m_timer);
  m_timer = 0;
  auto done = std::move(m_done);
  deleteLater();
  if (done) done();
}

}  // namespace platform
