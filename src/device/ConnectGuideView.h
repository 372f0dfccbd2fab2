#pragma once

#include "platform/ui/Fader.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QLabel;

// The first-launch overlay of the add-device page: dims the page, asks for Bluetooth to be
// switched on, and keeps the swipe hint visible above the dimming. A tap anywhere fades it out.
class ConnectGuideView : public QWidget {
  Q_OBJECT
public:
  static constexpr int kShowMs = 200;
  static constexpr int kDismissMs = 250;
  static constexpr int kTipWidth = 140;
  static constexpr int kTipHeight = 50;

  explicit ConnectGuideView(const QRect& frame, QWidget* parent = nullptr);

  // Covers `view` and brings first itself, then `iv`, then `label` to the front.
  void showInView(QWidget* view, QWidget* label, QWidget* iv);
  void dismissGuideView();

  QLabel* tipBgView();
  QWidget* parentView() const { return m_parentView; }
  void setParentView(QWidget* view) { m_parentView = view; }
  qreal alpha() const;

protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

private:
  QLabel* m_tipBgView = nullptr;
  QPointer<QWidget> m_parentView;
  platform::Fader* m_fader = nullptr;
  bool m_dismissing = false;
};
