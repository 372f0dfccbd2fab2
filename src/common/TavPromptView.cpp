/*
 * Keeps at most one toast in the file's slot. showWithImageName hides and deletes whatever toast
 * holds the slot, then builds a new one, and the constructor lays it out and shows it. It then
 * drops the new toast's alpha to 0, fades it in and schedules animationHide after kShowMs.
 * animationHide fades the toast out, then clears the slot only if the slot still names this toast.
 */
#include "common/TavPromptView.h"

#include "common/ViewFrame.h"
#include "platform/ui/Image.h"
#include "platform/ui/PlainText.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

#include <QFontMetricsF>
#include <QLabel>
#include <QPainter>

#include <algorithm>
#include <cmath>

using platform::Image;
using platform::Scheduler;
using platform::Window;

namespace {
// A guarded pointer, so it reads null by itself once the toast it holds is destroyed.
QPointer<TavPromptView> g_slot;
}  // namespace

TavPromptView* TavPromptView::current() { return g_slot; }

TavPromptView::TavPromptView(const QString& imageName, const QString& message)
    : QWidget(Window::keyWindow()) {
  const QString name = imageName.isEmpty() ? QString(kDefaultImageName) : imageName;
  build(Image::named(name), message);
}

TavPromptView::TavPromptView(const QPixmap& picture, const QString& message) : QWidget(Window::keyWindow()) {
  build(picture, message);
}

void TavPromptView::build(const QPixmap& picture, const QString& text) {
  const QString message = platform::PlainText::capped(text);
  setObjectName("TavPromptView");
  setAttribute(Qt::WA_TransparentForMouseEvents);
  // The widget is a window only when there was no key window to parent it to; it then becomes a
  // frameless, always-on-top tool window that never takes focus.
  if (isWindow()) {
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
  }
  m_fader = new platform::Fader(this);  // alpha 1

  QFont font;
  font.setPixelSize(kFontSize);
  m_messageLabel = new QLabel(this);
  m_messageLabel->setObjectName("messageLabel");
  m_messageLabel->setFont(font);
  m_messageLabel->setStyleSheet("color: white; background: transparent;");
  m_messageLabel->setAlignment(Qt::AlignCenter);
  m_messageLabel->setWordWrap(true);
  platform::PlainText::set(m_messageLabel, message);
  // Measured in a box kMaxMessageWidth wide and effectively unbounded in height, so the height
  // covers every wrapped line.
  const QRectF textBox = QFontMetricsF(font).boundingRect(QRectF(0, 0, kMaxMessageWidth, 1.0e6),
                                                           Qt::AlignHCenter | Qt::TextWordWrap, message);
  // A word longer than a line does not wrap; it is cut at the toast's edge instead.
  const QSizeF msg = message.isEmpty() ? QSizeF(0, 0)
                                       : QSizeF(std::min(std::ceil(textBox.width()), qreal(kMaxMessageWidth)),
                                                std::ceil(textBox.height()));
  ViewFrame::setSize(m_messageLabel, msg);

  const bool hasPicture = !picture.isNull();
  QSizeF pic(0, 0);
  if (hasPicture) {
    pic = picture.deviceIndependentSize();
    m_imageView = new QLabel(this);
    m_imageView->setObjectName("imageView");
    m_imageView->setStyleSheet("background: transparent;");
    m_imageView->setPixmap(picture);
    ViewFrame::setSize(m_imageView, pic);
  }

  // Ten of padding on either side. A 40×40 picture with a 120×17 message gives 140×97, with the
  // picture at top 15, the message at 65 and 15 left below. With no picture the toast is 140×37
  // and the message sits at top 10.
  ViewFrame::setWidth(this, qMax(pic.width(), msg.width()) + 20);
  ViewFrame::setHeight(this, hasPicture ? msg.height() + pic.height() + 40 : msg.height() + 20);
  // Centred on the window's fixed kWidth × kHeight, not on the parent's current geometry.
  ViewFrame::setLeft(this, (Window::kWidth - ViewFrame::width(this)) / 2.0);
  ViewFrame::setTop(this, (Window::kHeight - ViewFrame::height(this)) / 2.0);
  if (m_imageView) {
    ViewFrame::setCenterX(m_imageView, ViewFrame::width(this) / 2.0);
    ViewFrame::setTop(m_imageView, 15);
  }
  ViewFrame::setCenterX(m_messageLabel, ViewFrame::width(this) / 2.0);
  ViewFrame::setTop(m_messageLabel, m_imageView ? ViewFrame::bottom(m_imageView) + 10 : 10);

  show();
  raise();  // above every screen and presented overlay
  // …and it stays there when screens or alerts come up after it.
  if (auto* w = qobject_cast<Window*>(parentWidget())) {
    connect(w, &Window::presentationChanged, this, [this] { raise(); });
    connect(w, &Window::rootChanged, this, [this] { raise(); });
  }
}

void TavPromptView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(23, 23, 23, qRound(0.9 * 255)));
  p.drawRoundedRect(rect(), 4, 4);
}

TavPromptView* TavPromptView::showWithImageName(const QString& imageName, const QString& message) {
  // The toast up before goes at once, so the new one gets its whole time on screen.
  if (g_slot) {
    g_slot->hide();
    g_slot->deleteLater();
  }
  auto* toast = new TavPromptView(imageName, message);
  g_slot = toast;
  // The constructor leaves alpha at 1; dropping it to 0 first makes fadeTo(1.0) a fade-in.
  toast->setAlpha(0.0);
  toast->m_fader->fadeTo(1.0, kFadeMs);
  Scheduler::instance().after(kShowMs, [toast] { toast->animationHide(); }, toast);
  return toast;
}

void TavPromptView::animationHide() {
  // Only the first call fades; a later call, such as the timer after an earlier hide, returns at
  // once.
  if (m_hiding) return;
  m_hiding = true;
  m_fader->fadeTo(0.0, kFadeMs, [this] {
    // A newer toast may already hold the slot, and clearing it then would lose track of that
    // toast.
    if (g_slot == this) g_slot = nullptr;
    hide();
    deleteLater();
  });
}
