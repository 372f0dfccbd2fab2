#pragma once

#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QSizeF>

namespace platform {

// How a preview that fills its layer (aspect fill, the picture centred and cut at two sides)
// maps to the camera's picture as stored. Pure functions, so a shot's crop can be worked out on
// any thread and checked in a table.
class CameraGeometry {
public:
  // `layerRect` in the preview layer's coordinates → the same area in the stored picture, each
  // side normalised to 0…1 (it may reach past 0 or 1 where the rectangle leaves the picture).
  // `storedSize` is the picture's pixel size as stored; `exifOrientation` turns it upright.
  static QRectF outputRectOfInterest(const QRectF& layerRect, const QSizeF& layerSize, const QSizeF& storedSize,
                                     int exifOrientation);
  // A point of the layer → the normalised point of interest in the stored picture.
  static QPointF pointOfInterest(const QPointF& layerPoint, const QSizeF& layerSize, const QSizeF& storedSize,
                                 int exifOrientation);
  // A normalised rectangle cut out of a bitmap of `bitmapSize`: scaled to pixels, then clipped
  // to the bitmap's edges (empty when nothing is left).
  static QRect pixelRect(const QRectF& normalised, const QSize& bitmapSize);
};

}  // namespace platform
