#pragma once

#include <QPushButton>

class QLabel;

// A row of the scene list: the scene's name and a disclosure picture, 48 points high.
class LightTypeCell : public QPushButton {
  Q_OBJECT
public:
  static constexpr int kHeight = 48;
  static int returnCellHeight() { return kHeight; }

  LightTypeCell(int width, QWidget* parent);

  QLabel* nameLabel() const { return m_nameLabel; }
  QLabel* accesoryIcon() const { return m_accesoryIcon; }

private:
  QLabel* m_nameLabel;
  QLabel* m_accesoryIcon;
};
