/*
 * Implements the side-menu row as a push button holding a text label and a connection picture,
 * both transparent to the mouse so taps reach the button. setInfoDict and setFixedText each reset
 * everything a reused row shows. A device row gets its name and a picture chosen by its flag; a
 * fixed row clears its record and hides the picture. The picture's name is kept in a "picture"
 * property so connectionPicture can report it. paintEvent draws either the pressed highlight or
 * the stretched background.
 */
#include "scenes/LeftMenuViewCell.h"

#include "platform/ui/PlainText.h"
#include "platform/ui/Image.h"

#include <QLabel>
#include <QPainter>

using platform::Image;
using platform::PlainText;

LeftMenuViewCell::LeftMenuViewCell(int menuWidth, QWidget* parent, const QString& background)
    : QPushButton(parent), m_background(background) {
  setObjectName("LeftMenuViewCell");
  setFixedHeight(kHeight);
  setFocusPolicy(Qt::NoFocus);
  setCursor(Qt::PointingHandCursor);

  m_contentLabel = new QLabel(this);
  m_contentLabel->setObjectName("contentLabel");
  m_contentLabel->setTextFormat(Qt::PlainText);  // device names come from the devices and the user
  m_contentLabel->setGeometry(25, 14, menuWidth - 40, 20);
  m_contentLabel->setStyleSheet("color: white; font-size: 14px; background: transparent; border: none;");
  // Mouse events pass through the label to the button, so a tap on the text still clicks the row.
  m_contentLabel->setAttribute(Qt::WA_TransparentForMouseEvents);

  m_bleConnectImg = new QLabel(this);
  m_bleConnectImg->setObjectName("BleConnectImg");
  m_bleConnectImg->setGeometry(menuWidth - 30, 15, 18, 18);
  m_bleConnectImg->setScaledContents(true);
  m_bleConnectImg->setStyleSheet("background: transparent; border: none;");
  m_bleConnectImg->setAttribute(Qt::WA_TransparentForMouseEvents);
  m_bleConnectImg->setPixmap(Image::named("left_ble_connect"));
  // Set together with the pixmap, so connectionPicture matches what a fresh row shows.
  m_bleConnectImg->setProperty("picture", QString("left_ble_connect"));
}

QString LeftMenuViewCell::pictureForFlag(const QString& isConnect) {
  // Only exactly "1" gives the other picture; an empty or unknown flag gets "left_ble_connect".
  return isConnect == "1" ? "left_ble_unconnect" : "left_ble_connect";
}

void LeftMenuViewCell::setInfoDict(const QVariantMap& record) {
  m_infoDict = record;
  PlainText::set(m_contentLabel, record.value("name").toString());
  const QString picture = pictureForFlag(record.value("isConnect").toString());
  m_bleConnectImg->setPixmap(Image::named(picture));
  m_bleConnectImg->setProperty("picture", picture);
  // Shown again, because setFixedText may have hidden it while the row served as a fixed entry.
  m_bleConnectImg->show();
}

void LeftMenuViewCell::setFixedText(const QString& text) {
  // Cleared, so a reused row does not keep the record of the device it showed before.
  m_infoDict.clear();
  m_contentLabel->setText(text);
  m_bleConnectImg->hide();
}

QString LeftMenuViewCell::connectionPicture() const { return m_bleConnectImg->property("picture").toString(); }

void LeftMenuViewCell::paintEvent(QPaintEvent*) {
  // Drawn here rather than by a style sheet: a style sheet's picture is read by probing every
  // image plugin, which costs the app's start dearly.
  QPainter p(this);
  if (isDown()) {
    // While the button is held down, the translucent white fill replaces the background entirely.
    p.fillRect(rect(), QColor(255, 255, 255, 102));
    return;
  }
  p.drawPixmap(0, 0, Image::resizable(Image::named(m_background), size(), QMargins(2, 2, 2, 2)));
}
