#pragma once

#include "media/PhotoAssetModel.h"

#include <QLabel>
#include <QPushButton>
#include <QWidget>

#include <functional>

// One square thumbnail of the album grid, with the video marker and the (batch) check button.
// Cells are reused while the grid scrolls: a thumbnail that arrives for a record the cell no
// longer shows is dropped. A picture that cannot be read shows a broken-picture mark.
class PhotoAssetsViewCell : public QWidget {
  Q_OBJECT
public:
  explicit PhotoAssetsViewCell(QWidget* parent = nullptr);

  void setAssetModel(const PhotoAssetModel& model);
  QString assetUrl() const { return m_url; }
  bool isSelected() const { return m_isSelected; }
  void setIsSelected(bool on);
  void photoDidChecked();

  QLabel* imageView() const { return m_imageView; }
  QPushButton* checkButton() const { return m_checkButton; }
  QLabel* playIcon() const { return m_playIcon; }
  // The thumbnail shown, null until one arrived.
  QImage thumbnail() const { return m_thumbnail; }
  // The record's picture could not be read.
  bool isBroken() const { return m_broken; }

  int indexSection = 0;
  int indexRow = 0;
  // A tap on the cell.
  std::function<void(int section, int row)> onTap;

signals:
  void didSelectItemAssetsViewCell(PhotoAssetsViewCell* cell);
  void didDeselectItemAssetsViewCell(PhotoAssetsViewCell* cell);

protected:
  void resizeEvent(QResizeEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

private:
  void showThumbnail(const QImage& picture);
  void showBroken();
  QLabel* m_imageView;
  QPushButton* m_checkButton;
  QLabel* m_playIcon;
  QString m_url;
  QImage m_thumbnail;
  bool m_isSelected = false;
  bool m_broken = false;
};
