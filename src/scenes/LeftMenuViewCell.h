#pragma once

#include <QPushButton>
#include <QVariantMap>

class QLabel;

// A row of the side menu: its text, and for a device row the device's connection picture.
// Rows are reused when the menu reloads; what a row shows depends only on what it is given.
class LeftMenuViewCell : public QPushButton {
  Q_OBJECT
public:
  static constexpr int kHeight = 48;
  static int returnCellHeight() { return kHeight; }

  // `menuWidth` is the menu's width (0.6 of the screen), which the pieces are laid out by;
  // `background` the picture stretched behind the row (the footer's buttons take another).
  LeftMenuViewCell(int menuWidth, QWidget* parent, const QString& background = "leftMenu_cellBg");

  // A device row: the record's name, and its connection picture by its "isConnect".
  void setInfoDict(const QVariantMap& record);
  // A fixed row: the text alone, no connection picture.
  void setFixedText(const QString& text);
  const QVariantMap& infoDict() const { return m_infoDict; }

  QLabel* contentLabel() const { return m_contentLabel; }
  QLabel* BleConnectImg() const { return m_bleConnectImg; }
  // The picture name the connection picture shows.
  QString connectionPicture() const;

  // The picture a device row shows for its flag: the connected device ("1") takes
  // "left_ble_unconnect", every other value "left_ble_connect".
  static QString pictureForFlag(const QString& isConnect);

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  QString m_background;
  QLabel* m_contentLabel;
  QLabel* m_bleConnectImg;
  QVariantMap m_infoDict;
};
