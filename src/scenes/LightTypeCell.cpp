/*
 * A flat list-row button of fixed height holding a name label and a disclosure icon, laid out from
 * the width it is given; both children let mouse events through, so the whole row takes the click
 * and shows the pressed tint.
 */
#include "scenes/LightTypeCell.h"

#include "platform/ui/Image.h"

#include <QLabel>

LightTypeCell::LightTypeCell(int width, QWidget* parent) : QPushButton(parent) {
  setObjectName("LightTypeCell");
  setFixedHeight(kHeight);
  setFocusPolicy(Qt::NoFocus);
  setCursor(Qt::PointingHandCursor);
  setFlat(true);
  setStyleSheet("LightTypeCell { border: none; background: transparent; }"
                "LightTypeCell:pressed { background: rgba(255, 255, 255, 102); }");

  m_nameLabel = new QLabel(this);
  m_nameLabel->setObjectName("nameLabel");
  m_nameLabel->setTextFormat(Qt::PlainText);
  // The name spans width − 50 and the icon sits at width − 26; for width 320 the name covers
  // 15–285 and the icon 294–304.
  m_nameLabel->setGeometry(15, 12, width - 50, 24);
  m_nameLabel->setStyleSheet("color: white; font-size: 14px;");
  m_nameLabel->setAttribute(Qt::WA_TransparentForMouseEvents);

  m_accesoryIcon = new QLabel(this);
  m_accesoryIcon->setObjectName("accesoryIcon");
  m_accesoryIcon->setGeometry(width - 26, 16, 10, 16);
  m_accesoryIcon->setScaledContents(true);
  m_accesoryIcon->setPixmap(platform::Image::named("know_light_accessory"));
  m_accesoryIcon->setAttribute(Qt::WA_TransparentForMouseEvents);
}
