#include "device/ConnectGuideView.h"

#include "platform/ui/Image.h"
#include "platform/ui/Window.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

using platform::Scheduler;

namespace {
constexpr int kFadeStepMs = 16;
}

ConnectGuideView::ConnectGuideView(const QRect& frame, QWidget* parent) : QWidget(parent) {
  setObjectName("ConnectGuideView");
  setGeometry(frame);
  m_opacity = new QGraphicsOpacityEffect(this);
  m_opacity->setOpacity(1.0);
  setGraphicsEffect(m_opacity);
  tipBgView();
}

QLabel* ConnectGuideView::tipBgView() {
  if (!m_tipBgView) {
    const QPixmap art = platform::Image::named("connect_guide_1");
    auto* v = new QLabel(this);
    v->setObjectName("tipBgView");
    const int pictureWidth = art.isNull() ? kTipWidth : qRound(art.deviceIndependentSize().width());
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

qreal ConnectGuideView::alpha() const { return m_opacity->opacity(); }

void ConnectGuideView::showInView(QWidget* view, QWidget* label, QWidget* iv) {
  if (!view) return;
  setParent(view);
  setGeometry(view->rect());
  show();
  raise();
  if (iv) iv->raise();
  if (label) label->raise();
  m_opacity->setOpacity(0.0);
  fadeTo(1.0, kShowMs);
}

void ConnectGuideView::dismissGuideView() {
  if (m_dismissing) return;
  m_dismissing = true;
  fadeTo(0.0, kDismissMs, [this] { deleteLater(); });
}

void ConnectGuideView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), QColor(0, 0, 0, qRound(0.7 * 255)));
}

void ConnectGuideView::mousePressEvent(QMouseEvent* event) { event->accept(); }

void ConnectGuideView::mouseReleaseEvent(QMouseEvent* event) {
  event->accept();
  if (rect().contains(event->position().toPoint())) dismissGuideView();
}

void ConnectGuideView::fadeTo(qreal target, int ms, std::function<void()> done) {
  Scheduler& scheduler = Scheduler::instance();
  if (m_fade) scheduler.cancel(m_fade);
  const qreal from = alpha();
  const qint64 start = scheduler.nowMs();
  m_fade = scheduler.every(kFadeStepMs, [this, from, target, start, ms, done] {
    const qreal t = qMin<qreal>(1.0, qreal(Scheduler::instance().nowMs() - start) / ms);
    m_opacity->setOpacity(from + (target - from) * t);
    if (t >= 1.0) {
      Scheduler::instance().cancel(m_fade);
      m_fade = 0;
      if (done) done();
    }
  }, this);
}
