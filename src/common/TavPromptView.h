#pragma once

#include "platform/ui/Fader.h"

#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QWidget>

class QLabel;

// The toast: a small dark panel with a picture and a message, over everything in the app's
// window, centred on the screen. It fades in over 0.3 s, stays 2.0 s from its show and fades
// out over 0.3 s, then goes away. One toast at a time: a new one replaces the one up.
class TavPromptView : public QWidget {
  Q_OBJECT
public:
  static constexpr qint64 kFadeMs = 300;
  static constexpr qint64 kShowMs = 2000;
  static constexpr const char* kDefaultImageName = "picker_alert_sigh";
  static constexpr int kFontSize = 14;
  // Widest message line before it wraps, so a toast never leaves the screen.
  static constexpr int kMaxMessageWidth = 315;

  // Shows a toast. `imageName` null or empty → the default picture; a name with no picture
  // behind it → a toast without picture.
  static TavPromptView* showWithImageName(const QString& imageName, const QString& message);
  // The toast up now, if any.
  static TavPromptView* current();

  // Builds and lays out one toast (shown, alpha 1) over the key window, or as a window of its
  // own when there is none.
  TavPromptView(const QString& imageName, const QString& message);
  // The same with the picture itself (a null pixmap: no picture).
  TavPromptView(const QPixmap& picture, const QString& message);

  // Fades this toast out; it is deleted when the fade ends.
  void animationHide();

  qreal alpha() const { return m_fader->opacity(); }
  void setAlpha(qreal alpha) { m_fader->setOpacity(alpha); }

  QLabel* imageView() const { return m_imageView; }
  QLabel* messageLabel() const { return m_messageLabel; }

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  void build(const QPixmap& picture, const QString& message);

  QLabel* m_imageView = nullptr;
  QLabel* m_messageLabel = nullptr;
  platform::Fader* m_fader = nullptr;
  bool m_hiding = false;
};
