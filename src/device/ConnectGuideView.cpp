/*
 * Dims a page with a 70% black layer, shows a tip picture with a caption, and fades in and out
 * through a platform::Fader. showInView moves it over the target page and can raise the page's own
 * hint widgets above the dimming. A tap inside it, or a call to dismissGuideView, fades it out
 * once and then deletes it.
 */
#include "device/ConnectGuideView.h"

#include "platform/ui/Image.h"
#include "platform/ui/Window.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

ConnectGuideView::ConnectGuideView(const QRect& frame, QWidget* parent) : QWidget(parent) {
  setObjectName("ConnectGuideView");
  setGeometry(frame);
  m_fader = new platform::Fader(this);
  // Builds the tip picture now, because its getter only creates it on first use.
  tipBgView();
}

QLabel* ConnectGuideView::tipBgView() {
  if (!m_tipBgView) {
    const QPixmap art = platform::Image::named("connect_guide_1");
    auto* v = new QLabel(this);
    v->setObjectName("tipBgView");
    const int pictureWidth = art.isNull() ? kTipWidth : qRound(art.deviceIndependentSize().width());
    // The left edge centres the picture's own width, or kTipWidth if the image does not load. The
    // top sits at 67.5% of the window height.
    v->setGeometry((platform::Window::kWidth - pictureWidth) / 2, qRound(0.675 * platform::Window::kHeight), kTipWidth,
                   kTipHeight);
    v->setScaledContents(true);
    v->setPixmap(art);
    auto* label = new QLabel(QStringLiteral("请开启手机蓝牙"), v);
    label->setObjectName("tipLabel");
    label->setGeometry(0, 10, v->width(), 16);
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet("color: white; background: transparent; font-size: 14px;");
    m_tipBgView = v;
  }
  return m_tipBgView;
}

qreal ConnectGuideView::alpha() const { return m_fader->opacity(); }

void ConnectGuideView::showInView(QWidget* view, QWidget* label, QWidget* iv) {
  if (!view) return;
  setParent(view);
  setGeometry(view->rect());
  show();
  raise();
  if (iv) iv->raise();
  if (label) label->raise();
  // Starting from 0 makes every show fade in from fully transparent.
  m_fader->setOpacity(0.0);
  m_fader->fadeTo(1.0, kShowMs);
}

void ConnectGuideView::dismissGuideView() {
  // Repeated taps would otherwise start a second fade and a second deleteLater.
  if (m_dismissing) return;
  m_dismissing = true;
  m_fader->fadeTo(0.0, kDismissMs, [this] { deleteLater(); });
}

void ConnectGuideView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // The alpha is 0.7 × 255 = 178.5, which rounds to 179.
  p.fillRect(rect(), QColor(0, 0, 0, qRound(0.7 * 255)));
}

// Accepting the press keeps it from reaching the page underneath.
void ConnectGuideView::mousePressEvent(QMouseEvent* event) { event->accept(); }

void ConnectGuideView::mouseReleaseEvent(QMouseEvent* event) {
  event->accept();
  if (rect().contains(event->position().toPoint())) dismissGuideView();
}

