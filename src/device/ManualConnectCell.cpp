/*
 * Builds one row of the manual device list at a fixed height: a left label for the name, a hidden
 * right-aligned "已添加" mark and an arrow picture, over a stretched button background.
 * setPeripheralName fills the name through ManualConnectVC::displayName and shows the mark when
 * ManualConnectVC::isAlreadyAdded finds the device among the stored serials.
 */
#include "device/ManualConnectCell.h"

#include "common/PictureLabel.h"
#include "device/ManualConnectVC.h"
#include "platform/ui/PlainText.h"
#include "platform/ui/Window.h"

#include <QLabel>

using namespace platform;

namespace {
QLabel* textLabel(QWidget* parent, const char* name, const QRect& frame, Qt::Alignment align) {
  auto* l = new QLabel(parent);
  l->setObjectName(name);
  l->setGeometry(frame);
  l->setTextFormat(Qt::PlainText);  // advertised names are outside text
  l->setAlignment(align | Qt::AlignVCenter);
  l->setStyleSheet("color: white; font-size: 14px; background: transparent;");
  return l;
}
}  // namespace

ManualConnectCell::ManualConnectCell(QWidget* parent) : QWidget(parent) {
  const int W = Window::kWidth, h = returnCellHeight();
  setFixedSize(W, h);
  setObjectName("ManualConnectCell");
  setAttribute(Qt::WA_StyledBackground);
  // The border-image keeps a 2-pixel edge and stretches the rest of the picture to the row.
  setStyleSheet("#ManualConnectCell { border-image: url(:/images/button_bg.png) 2 2 2 2 stretch; }");
  m_deviceLabel = textLabel(this, "deviceLabel", QRect(25, 12, W - 80, 24), Qt::AlignLeft);
  m_existFlagLB = textLabel(this, "existFlagLB", QRect(W - 80, 12, 50, 24), Qt::AlignRight);
  m_existFlagLB->setText(QStringLiteral("已添加"));
  m_existFlagLB->hide();
  m_accesoryIcon = PictureLabel::make(this, "accesoryIcon", QRect(W - 26, 16, 10, 16), "know_light_accessory");
}

void ManualConnectCell::setPeripheralName(const QString& name, const QStringList& storedSerials) {
  // A null name, as given for a peripheral that no longer exists, leaves the label empty and the
  // mark hidden.
  if (name.isNull()) return;
  m_peripheralName = name;
  PlainText::set(m_deviceLabel, ManualConnectVC::displayName(name));
  m_existFlagLB->setVisible(ManualConnectVC::isAlreadyAdded(name, storedSerials));
}
