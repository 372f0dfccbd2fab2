/*
 * Builds one fixed-height row from stacked labels: a stretched background picture, a left title, a
 * right-aligned value and an arrow, plus a full-width red label that setDeleteRow swaps in for the
 * other three. Text reaches the labels through PlainText::set, and a release inside the row emits
 * tapped().
 */
#include "device/CollecSubButtonCell.h"

#include "common/PictureLabel.h"
#include "platform/ui/PlainText.h"
#include "platform/ui/Window.h"

#include <QMouseEvent>

using namespace platform;

namespace {
// Every label gets vertical centring added to the alignment it is given, and a transparent
// background so the row picture shows through.
QLabel* text(QWidget* parent, const char* name, const QRect& frame, Qt::Alignment align, const QString& color) {
  auto* l = new QLabel(parent);
  l->setObjectName(name);
  l->setGeometry(frame);
  l->setTextFormat(Qt::PlainText);  // device names come from the registry
  l->setAlignment(align | Qt::AlignVCenter);
  l->setStyleSheet(QString("color: %1; font-size: 16px; background: transparent;").arg(color));
  return l;
}
}  // namespace

CollecSubButtonCell::CollecSubButtonCell(QWidget* parent) : QWidget(parent) {
  const int S = Window::kWidth;
  setFixedSize(S, returnCellHeight());
  m_cellBgView = PictureLabel::make(this, "cellBgView", rect());
  m_cellBgView->setStyleSheet("#cellBgView { border-image: url(:/images/button_bg.png) 2 2 2 2 stretch; }");
  m_tipLabel = text(this, "tipLabel", QRect(20, 12, 80, 24), Qt::AlignLeft, "white");
  // The value runs from x 100 to S - 44, which leaves 18 pixels before the 10-pixel arrow at S -
  // 26.
  m_statusLabel = text(this, "statusLabel", QRect(100, 12, S - 144, 24), Qt::AlignRight, "white");
  m_accesoryIcon = PictureLabel::make(this, "accesoryIcon", QRect(S - 26, 16, 10, 16), "know_light_accessory");
  // Spans the whole 48-pixel row, the same height as returnCellHeight(), and stays hidden until
  // setDeleteRow(true).
  m_deleteLabel = text(this, "deleteLabel", QRect(0, 0, S, 48), Qt::AlignHCenter, "rgb(235, 11, 95)");
  m_deleteLabel->setText(QStringLiteral("删除设备"));
  m_deleteLabel->hide();
}

void CollecSubButtonCell::setContentWithStr(const QString& value) {
  // An empty but non-null string still clears the value.
  if (!value.isNull()) PlainText::set(m_statusLabel, value);
}

void CollecSubButtonCell::setTitle(const QString& title) { PlainText::set(m_tipLabel, title); }

void CollecSubButtonCell::setDeleteRow(bool on) {
  m_deleteLabel->setVisible(on);
  m_tipLabel->setVisible(!on);
  m_statusLabel->setVisible(!on);
  m_accesoryIcon->setVisible(!on);
}

void CollecSubButtonCell::mouseReleaseEvent(QMouseEvent* event) {
  QWidget::mouseReleaseEvent(event);
  // A tap counts only if the release ends inside the row, so dragging off before releasing cancels
  // it.
  if (rect().contains(event->position().toPoint())) emit tapped();
}
