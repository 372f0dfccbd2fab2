/*
 * Draws a 270-degree arc that a scheduler timer turns by 30 degrees each frame. Starting twice
 * keeps one timer, and stopping, which destruction also does, cancels it so no frame is scheduled
 * for a destroyed widget.
 */
#include "platform/ui/RingSpinner.h"

#include <QPainter>

namespace platform {

RingSpinner::RingSpinner(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

RingSpinner::~RingSpinner() { stopAnimating(); }

void RingSpinner::startAnimating() {
  if (m_timer) return;
  m_timer = Scheduler::instance().every(kFrameMs, [this] {
    // Twelve 40 ms frames make a full turn, so the ring circles about twice a second.
    m_angle = (m_angle + 30) % 360;
    update();
  }, this);
}

void RingSpinner::stopAnimating() {
  if (m_timer) Scheduler::instance().cancel(m_timer);
  m_timer = 0;
}

void RingSpinner::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPen pen(m_color, m_lineWidth, Qt::SolidLine, Qt::RoundCap);
  p.setPen(pen);
  const qreal inset = m_lineWidth / 2.0 + 0.5;
  const QRectF ring = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
  // Qt counts angles in sixteenths of a degree, anticlockwise; the arc turns clockwise.
  p.drawArc(ring, -m_angle * 16, 270 * 16);
}

}  // namespace platform
