#pragma once

#include "platform/foundation/Scheduler.h"

#include <QPointer>
#include <QPushButton>
#include <QStringList>
#include <QWidget>

#include <initializer_list>

class QColor;

// A bottom action sheet: a dimmed cover over the whole key window and a panel of full-width
// buttons that slides up, the cancel button last below an 8-point gap. A press reports the
// button's index (0 cancel, then 1, 2, … in the order of the titles) and closes the sheet; a
// tap on the cover closes it without a report. A sheet nobody listens to stays open on a press.
// The window owns the cover and the panel; both go when the sheet closes.
class ZubActionSheet : public QWidget {
  Q_OBJECT
public:
  static constexpr int kButtonHeight = 46;
  static constexpr int kCancelGap = 8;
  static constexpr int kShowMs = 300;
  static constexpr int kCloseMs = 200;
  static constexpr double kPanelAlpha = 0.9;

  // Built in the key window, not yet visible; none when there is no key window.
  static ZubActionSheet* initWithDelegate(QObject* delegate, const QString& cancelTitle,
                                          const QStringList& otherTitles);

  void show();
  void coverClick();
  void sheetBtnClick(QPushButton* button);

  ZubActionSheet* actionSheet() { return this; }
  QWidget* sheetView() const { return m_sheetView; }
  // The buttons by tag (0 the cancel button).
  QPushButton* button(int tag) const;
  int buttonCount() const { return m_tag; }

  // A 1 × 1 picture of the colour, for button backgrounds.
  static QImage createImageWithColor(const QColor& color);

signals:
  void clickedButtonAtIndex(ZubActionSheet* actionSheet, int index);

protected:
  void mouseReleaseEvent(QMouseEvent* event) override;

private:
  explicit ZubActionSheet(QWidget* window);
  void setupBtnWithTitle(const QString& title);
  QPushButton* makeButton(const QString& title, const QColor& textColor, int tag, int y);
  // Moves the panel to `toY` over `ms`, replacing a slide under way.
  void slidePanel(int toY, int ms);

  QPointer<QWidget> m_sheetView;
  int m_tag = 1;
  bool m_closing = false;
  platform::Scheduler::TimerId m_slideStep = 0;
  platform::Scheduler::TimerId m_slideEnd = 0;
};
