#pragma once

#include "platform/ui/Fader.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QLabel;

// The first-launch overlay of the QR scanner: darkens everything but the scanning window and
// explains what to do. A tap anywhere fades it out.
class ScanGuideView : public QWidget {
  Q_OBJECT
public:
  static constexpr int kShowMs = 200;
  static constexpr int kDismissMs = 250;

  explicit ScanGuideView(const QRect& frame, QWidget* parent = nullptr);

  // Covers `view`, leaving `qrCodeView` (a child of `view`) clear, and keeps `label` in front.
  void showInView(QWidget* view, QWidget* qrCodeView, QWidget* label);
  void dismissGuideView();

  QLabel* topView() const { return m_topView; }
  QLabel* leftView() const { return m_leftView; }
  QLabel* rightView() const { return m_rightView; }
  QLabel* bottomView() const { return m_bottomView; }
  QLabel* tipBgView() const { return m_tipBgView; }
  QLabel* tipBgLB() const { return m_tipBgLB; }
  qreal alpha() const;

protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

private:
  QLabel* makePanel(const char* name);
  void setAlpha(qreal a);
  QLabel* m_topView = nullptr;
  QLabel* m_leftView = nullptr;
  QLabel* m_rightView = nullptr;
  QLabel* m_bottomView = nullptr;
  QLabel* m_tipBgView = nullptr;
  QLabel* m_tipBgLB = nullptr;
  platform::Fader* m_fader = nullptr;
  bool m_dismissing = false;
};
