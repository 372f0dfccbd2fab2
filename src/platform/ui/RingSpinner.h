#pragma once

#include "platform/foundation/Scheduler.h"

#include <QColor>
#include <QWidget>

namespace platform {

// An indeterminate activity ring: an arc that turns while animating. Its frames run on the
// scheduler, so tests see it on virtual time.
class RingSpinner : public QWidget {
  Q_OBJECT
public:
  static constexpr int kFrameMs = 40;

  explicit RingSpinner(QWidget* parent = nullptr);
  ~RingSpinner() override;

  void setLineWidth(int width) { m_lineWidth = width; }
  void setColor(const QColor& color) { m_color = color; }
  void startAnimating();
  void stopAnimating();
  bool isAnimating() const { return m_timer != 0; }

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  int m_lineWidth = 2;
  QColor m_color = Qt::white;
  int m_angle = 0;
  Scheduler::TimerId m_timer = 0;
};

}  // namespace platform
