#pragma once

#include "platform/photos/OrientedImage.h"

#include <QRectF>
#include <QSizeF>

class QWidget;

// Image utilities of the common widgets: a view's screenshot, cutting a rectangle out of a
// bitmap, an upright copy, rounded corners, redrawing at a size and fitting to a size.
class UIImageCrop {
public:
  // A screenshot of the view: twice its size in points, drawn at the screen's scale from the
  // top-left corner on an opaque background.
  static platform::OrientedImage screenshotFromView(QWidget* view);
  // The part of the bitmap inside `rect` (bitmap pixels, rounded outwards, clipped to the
  // bitmap); scale 1 and the receiver's orientation. The result shares the receiver's pixels
  // (no copy), so cutting a 12 MP shot costs nothing.
  static platform::OrientedImage croppedImage(const platform::OrientedImage& image, const QRectF& rect);
  // An upright copy; an upright image comes back itself.
  static platform::OrientedImage rotateUIImage(const platform::OrientedImage& image);
  // A copy with corners rounded by `radius` (0 means 8) at the source's own size; `size` is not
  // used. Null for an empty source.
  static platform::OrientedImage createRoundedRectImage(const platform::OrientedImage& image, const QSizeF& size,
                                                        double radius);
  // The image stretched over a transparent bitmap of `size` at scale 1.
  static platform::OrientedImage returnImage(const platform::OrientedImage& image, const QSizeF& withSize);
  // Fits the image to `size`: method 0 crops to the centre, 1 keeps the top or left, 2 the bottom
  // or right, 3 scales without cropping. Other methods count as 0.
  static platform::OrientedImage imageToFitSize(const platform::OrientedImage& image, const QSizeF& size, int method);
  static platform::OrientedImage imageCroppedToFitSize(const platform::OrientedImage& image, const QSizeF& size) {
    return imageToFitSize(image, size, 0);
  }
  static platform::OrientedImage imageScaledToFitSize(const platform::OrientedImage& image, const QSizeF& size) {
    return imageToFitSize(image, size, 3);
  }
};
