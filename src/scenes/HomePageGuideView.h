#pragma once

#include "platform/foundation/Scheduler.h"
#include "platform/ui/Fader.h"

#include <QRect>
#include <QWidget>

class QLabel;

// The home screen's first-launch guide: over a dimmed screen an example picture of the home
// screen with two arrows that keep moving apart and back; a tap anywhere closes it. Every arrow
// position is worked out from the arrow's resting place, so the arrows never drift, and
// nothing of the guide keeps running once it is closed.
class HomePageGuideView : public QWidget {
  Q_OBJECT
public:
  static constexpr int kFadeInMs = 200;
  static constexpr int kFadeOutMs = 250;
  static constexpr int kCycleMs = 2400;  // 1.2 s out, 1.2 s back
  static constexpr int kArrowTravel = 10;

  explicit HomePageGuideView(const QRect& frame, QWidget* parent = nullptr);
  ~HomePageGuideView() override;

  // Adds the guide to `view`, fades it in and starts the arrows.
  void showInView(QWidget* view);
  // Starts one arrow cycle (showInView repeats it every 2.4 s).
  void startFire();
  // Fades out and removes the guide; the arrows stop.
  void dismissGuideView();

  QLabel* exampleIV() const { return m_exampleIV; }
  QLabel* upArrowIV() const { return m_upArrowIV; }
  QLabel* downArrowIV() const { return m_downArrowIV; }
  bool shouldRepeat() const { return m_shouldRepeat; }
  void setShouldRepeat(bool on) { m_shouldRepeat = on; }
  double opacity() const;
  bool isRunning() const { return m_ticker != 0 || m_repeat != 0; }

protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

private:
  void tick();
  void stopAll();

  QLabel* m_exampleIV;
  QLabel* m_upArrowIV;
  QLabel* m_downArrowIV;
  QRect m_upRest;
  QRect m_downRest;
  platform::Fader* m_fader;
  bool m_shouldRepeat = false;
  bool m_dismissing = false;
  qint64 m_cycleStart = -1;
  platform::Scheduler::TimerId m_ticker = 0;
  platform::Scheduler::TimerId m_repeat = 0;
};
