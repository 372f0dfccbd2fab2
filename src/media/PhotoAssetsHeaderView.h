#pragma once

#include <QLabel>
#include <QWidget>

// The date header above a day of the album grid: "今天" for today, else "yyyy/MM/dd".
class PhotoAssetsHeaderView : public QWidget {
  Q_OBJECT
public:
  explicit PhotoAssetsHeaderView(QWidget* parent = nullptr);
  static constexpr double returnHeaderHeight() { return 50; }
  void setPhotoDateString(const QString& text);
  QLabel* textLabel() const { return m_textLabel; }

protected:
  void resizeEvent(QResizeEvent* event) override;

private:
  QLabel* m_textLabel;
};
