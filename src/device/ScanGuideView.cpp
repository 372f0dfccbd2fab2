/*
 * Builds a translucent overlay of four dark panels that frame the scanner's window, plus a guide
 * picture with a fitted tip below it. showInView places everything from the window's geometry and
 * fades it in. A tap fades it out and deletes it. All fading goes through one fader, and
 * m_dismissing lets only the first tap start the fade-out.
 */
#include "device/ScanGuideView.h"

#include "platform/ui/Image.h"

#include <QFontMetricsF>
#include <QLabel>
#include <QMouseEvent>

namespace {
const QSize kTipFallbackSize(250, 110);  // used only while the guide picture is missing

// The largest font up to `pixelSize` whose wrapped text fits `box`.
QFont fittingFont(const QString& text, int pixelSize, const QSize& box) {
  QFont f;
  // Tries each size from the requested one down to 8 px; if none fits, the 8 px font is returned
  // anyway.
  for (int px = pixelSize; px >= 8; --px) {
    f.setPixelSize(px);
    // A height of 10000 leaves room for any wrap, so the measured height shows how tall the
    // wrapped text really is.
    const QRectF need = QFontMetricsF(f).boundingRect(QRectF(0, 0, box.width(), 10000),
                                                      Qt::TextWordWrap | Qt::AlignHCenter, text);
    if (need.width() <= box.width() && need.height() <= box.height()) return f;
  }
  return f;
}
}  // namespace

ScanGuideView::ScanGuideView(const QRect& frame, QWidget* parent) : QWidget(parent) {
  setObjectName("ScanGuideView");
  setGeometry(frame);
  setAttribute(Qt::WA_TranslucentBackground);  // clear; only the panels darken
  m_fader = new platform::Fader(this);
  m_topView = makePanel("topView");
  m_leftView = makePanel("leftView");
  m_rightView = makePanel("rightView");
  m_bottomView = makePanel("bottomView");
  m_tipBgView = new QLabel(this);
  m_tipBgView->setObjectName("tipBgView");
  m_tipBgLB = new QLabel(m_tipBgView);
  m_tipBgLB->setObjectName("tipBgLB");
}

QLabel* ScanGuideView::makePanel(const char* name) {
  auto* panel = new QLabel(this);
  panel->setObjectName(name);
  panel->setStyleSheet("background-color: rgba(0, 0, 0, 178);");  // black at 0.7
  return panel;
}

qreal ScanGuideView::alpha() const { return m_fader->opacity(); }

void ScanGuideView::setAlpha(qreal a) { m_fader->setOpacity(a); }

void ScanGuideView::showInView(QWidget* view, QWidget* qrCodeView, QWidget* label) {
  if (!view || !qrCodeView) return;
  setParent(view);
  show();
  raise();
  // The label is raised after the overlay so it stays visible above the panels.
  if (label) label->raise();

  const QRect v = view->rect();
  const QRect q = qrCodeView->geometry();
  // In the view's coordinates the top and bottom panels span the full width, while the side panels
  // span only the window's height.
  m_topView->setGeometry(0, 0, v.width(), q.top());
  m_leftView->setGeometry(0, q.top(), q.left(), q.height());
  m_rightView->setGeometry(q.left() + q.width(), q.top(), q.left(), q.height());
  m_bottomView->setGeometry(0, q.top() + q.height(), v.width(), v.height() - q.top() - q.height());

  const QPixmap picture = platform::Image::named("scan_guide_2");
  QSize pictureSize = picture.isNull() ? kTipFallbackSize : picture.deviceIndependentSize().toSize();
  m_tipBgView->setPixmap(picture);
  m_tipBgView->setGeometry((v.width() - pictureSize.width()) / 2, m_bottomView->y() + 15,
                           pictureSize.width(), pictureSize.height());
  // The box is the picture inset by 40 px in each dimension and is placed at (20, 30); qMax keeps
  // it non-negative for a picture smaller than 40 px.
  const QSize textBox(qMax(0, pictureSize.width() - 40), qMax(0, pictureSize.height() - 40));
  const QString tip = QStringLiteral("开启补光灯并扫描包装内二维码或选择“手动连接设备”");
  m_tipBgLB->setGeometry(20, 30, textBox.width(), textBox.height());
  m_tipBgLB->setStyleSheet("color: white; background: transparent;");
  m_tipBgLB->setWordWrap(true);
  m_tipBgLB->setAlignment(Qt::AlignCenter);
  m_tipBgLB->setFont(fittingFont(tip, 14, textBox));
  m_tipBgLB->setText(tip);

  setAlpha(0.0);
  m_fader->fadeTo(1.0, kShowMs);
}

void ScanGuideView::dismissGuideView() {
  if (m_dismissing) return;
  m_dismissing = true;
  m_fader->fadeTo(0.0, kDismissMs, [this] { deleteLater(); });
}

void ScanGuideView::mousePressEvent(QMouseEvent* event) { event->accept(); }

void ScanGuideView::mouseReleaseEvent(QMouseEvent* event) {
  event->accept();
  // The press is accepted above so the release arrives here; a release outside the overlay
  // dismisses nothing.
  if (rect().contains(event->position().toPoint())) dismissGuideView();
}

