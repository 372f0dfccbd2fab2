#pragma once

#include "platform/foundation/Scheduler.h"

#include <QWidget>

#include <functional>

class QFont;
class QLabel;
class QPushButton;

// The tips panel that rises from the bottom of the home screen over a scene that is not
// downloaded yet: the scene's description, a close control, and "点击查看详情", which runs the
// panel's view block (the home screen opens the scene's detail page with it).
class LightToast : public QWidget {
  Q_OBJECT
public:
  static constexpr int kDismissMs = 250;

  LightToast(const QRect& frame, QWidget* parent);
  ~LightToast() override;

  // Lays out the text and puts the detail button 5 points under its last line. A text too long
  // for the room above the button's lowest place is cut with "…", so the button stays there.
  void setUpMessage(const QString& message);
  // Where the detail button sits at the lowest: 55 points above the panel's foot.
  int lowestDetailTop() const { return height() - 55; }
  // `text` as far as it fits in `room` points at `width` with `font`; a cut one ends in "…".
  static QString fittedText(const QString& text, const QFont& font, double width, double room);
  // Slides down until its top edge lies on the screen's bottom edge, then goes away.
  void dismissToast();
  void viewDetailHandle();
  void setViewBlock(std::function<void()> block) { m_viewBlock = std::move(block); }

  QLabel* bgView() const { return m_bgView; }
  QLabel* dismissImg() const { return m_dismissImg; }
  QPushButton* viewDetail() const { return m_viewDetail; }
  QLabel* messageLabel() const { return m_messageLabel; }

  // The message's font size: 14 on the 640 × 960 pixel screen, 16 on every other.
  static int messageFontSize(const QSize& screenPoints);

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

private:
  double margin() const;

  QLabel* m_bgView;
  QLabel* m_dismissImg;
  QPushButton* m_viewDetail;
  QLabel* m_messageLabel;
  std::function<void()> m_viewBlock;
  platform::Scheduler::TimerId m_slide = 0;
};
