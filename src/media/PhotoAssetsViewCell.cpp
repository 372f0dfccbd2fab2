/*
 * Draws one square of the album grid and keeps it in step with the record it is handed. The check
 * button and the play marker are children of the image label, placed in resizeEvent. setAssetModel
 * asks the thumbnail cache for a picture only when the asset URL changes, but refreshes the video,
 * check-button and selection flags on every call. Taps on the cell go out through onTap with the
 * indices the grid last set, and check-button taps go out as the two signals.
 */
#include "media/PhotoAssetsViewCell.h"

#include "platform/photos/ThumbnailCache.h"
#include "platform/ui/Image.h"

#include <QMouseEvent>

using platform::Image;

PhotoAssetsViewCell::PhotoAssetsViewCell(QWidget* parent) : QWidget(parent) {
  setObjectName("PhotoAssetsViewCell");
  m_imageView = new QLabel(this);
  m_imageView->setObjectName("imageView");
  m_imageView->setScaledContents(true);
  m_imageView->setStyleSheet("#imageView { border: 0.5px solid rgb(246, 160, 186); }");
  // A child of the image label, so it is drawn over the picture; resizeEvent pins it to the
  // top-right corner.
  m_checkButton = new QPushButton(m_imageView);
  m_checkButton->setObjectName("checkButton");
  m_checkButton->setCheckable(true);
  m_checkButton->resize(24, 24);
  // The picture alone, as the button's face.
  m_checkButton->setStyleSheet("QPushButton { border: none; background: transparent; padding: 0; }");
  m_checkButton->setIconSize(QSize(24, 24));
  m_checkButton->setIcon(QIcon(Image::named("photo_check_default")));
  m_checkButton->hide();
  // The button toggles its own checked state before clicked fires; photoDidChecked then sets it
  // again from m_isSelected, so the two cannot drift apart.
  connect(m_checkButton, &QPushButton::clicked, this, [this] { photoDidChecked(); });
  m_playIcon = new QLabel(m_imageView);
  m_playIcon->setObjectName("playIcon");
  m_playIcon->resize(14, 14);
  m_playIcon->setScaledContents(true);
  m_playIcon->setPixmap(Image::named("album_video_play"));
  m_playIcon->hide();
}

// The image label fills the cell, so the check button's corner and the centred play marker come
// out the same in either widget's coordinates.
void PhotoAssetsViewCell::resizeEvent(QResizeEvent*) {
  m_imageView->setGeometry(rect());
  m_checkButton->move(m_imageView->width() - m_checkButton->width(), 0);
  m_playIcon->move((width() - m_playIcon->width()) / 2, (height() - m_playIcon->height()) / 2);
}

void PhotoAssetsViewCell::setAssetModel(const PhotoAssetModel& model) {
  const QString url = model.photoAssetURL();
  // The same URL again, as when the grid reloads, makes no new request and keeps the picture
  // already shown.
  if (url != m_url) {
    m_url = url;
    // A reused cell shows nothing rather than another record's picture until its own arrives.
    showThumbnail(QImage());
    if (!url.isEmpty()) {
      // The request size comes from the cell's size at this moment, so the geometry must be set
      // before the model; the grid does it in that order.
      const QSize pixels = size() * Image::screenPixelRatio();
      platform::ThumbnailCache::instance().request(
          url, pixels,
          [this, url](const QImage& picture) {
            // The cell may have been handed another record while the picture was being made; only
            // the URL captured with the request counts.
            if (url != m_url) return;
            if (picture.isNull())
              showBroken();
            else
              showThumbnail(picture);
          },
          this);
    }
  }
  // These flags are applied even when the URL is unchanged, which is how batch mode and selection
  // reach cells that already show their picture.
  m_playIcon->setVisible(model.isVideoType());
  m_checkButton->setVisible(model.isShowCheckBtn());
  setIsSelected(model.isSelectPhoto());
}

void PhotoAssetsViewCell::showThumbnail(const QImage& picture) {
  m_thumbnail = picture;
  m_broken = false;
  // A null picture clears the label instead of showing an empty pixmap.
  m_imageView->setPixmap(picture.isNull() ? QPixmap() : QPixmap::fromImage(picture));
}

void PhotoAssetsViewCell::showBroken() {
  m_thumbnail = QImage();
  m_broken = true;
  // The broken mark is drawn at the cell's current size, and the thumbnail is cleared so that
  // thumbnail() reports nothing was read.
  m_imageView->setPixmap(Image::brokenPicture(size(), QColor(48, 48, 52)));
}

void PhotoAssetsViewCell::setIsSelected(bool on) {
  m_isSelected = on;
  m_checkButton->setChecked(on);
  // The checked state and the icon always change together, whether from the grid or from a tap.
  m_checkButton->setIcon(QIcon(Image::named(on ? "photo_check_selected" : "photo_check_default")));
}

void PhotoAssetsViewCell::photoDidChecked() {
  setIsSelected(!m_isSelected);
  // Each message names the state before the tap.
  if (m_checkButton->isChecked())
    emit didDeselectItemAssetsViewCell(this);
  else
    emit didSelectItemAssetsViewCell(this);
}

void PhotoAssetsViewCell::mouseReleaseEvent(QMouseEvent* event) {
  // Only a left-button release inside the cell counts, and nothing happens while onTap is empty.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap)
    onTap(indexSection, indexRow);
}
