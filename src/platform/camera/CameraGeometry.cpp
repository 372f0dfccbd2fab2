/*
 * Maps between an aspect-filled preview and the stored camera picture. A layer point is first made
 * relative to the scaled, centred upright picture, then mapped through the EXIF orientation into
 * stored 0…1 coordinates. pixelRect turns such a normalised rectangle into whole pixels of a
 * bitmap.
 */
#include "platform/camera/CameraGeometry.h"

#include <cmath>

namespace platform {

namespace {
// A normalised point of the upright picture → the same point of the picture as stored.
QPointF uprightToStored(const QPointF& p, int exif) {
  const qreal x = p.x(), y = p.y();
  switch (exif) {
    // Each case maps an upright point back to storage; for example, with orientation 6 the upright
    // top-left (0,0) lands at stored (0,1).
    case 2: return {1 - x, y};
    case 3: return {1 - x, 1 - y};
    case 4: return {x, 1 - y};
    case 5: return {y, x};
    case 6: return {y, 1 - x};
    case 7: return {1 - y, 1 - x};
    case 8: return {1 - y, x};
    default: return {x, y};
  }
}
}  // namespace

QRectF CameraGeometry::outputRectOfInterest(const QRectF& layerRect, const QSizeF& layerSize,
                                            const QSizeF& storedSize, int exifOrientation) {
  if (layerSize.isEmpty() || storedSize.isEmpty()) return {};
  // Orientations 5–8 store the picture turned a quarter, so width and height swap to get the
  // upright size.
  const QSizeF upright = exifOrientation >= 5 && exifOrientation <= 8 ? storedSize.transposed() : storedSize;
  // The larger ratio fills the layer. For a 300×600 layer and a 1080×1920 upright picture, the
  // ratios are 0.278 and 0.3125, so the shown size is 337.5×600 at origin (−18.75, 0).
  const qreal scale = qMax(layerSize.width() / upright.width(), layerSize.height() / upright.height());
  const QSizeF shown = upright * scale;
  const QPointF origin((layerSize.width() - shown.width()) / 2, (layerSize.height() - shown.height()) / 2);
  const QPointF a((layerRect.left() - origin.x()) / shown.width(), (layerRect.top() - origin.y()) / shown.height());
  const QPointF b((layerRect.right() - origin.x()) / shown.width(), (layerRect.bottom() - origin.y()) / shown.height());
  // normalized() is needed because flips and turns can swap which corner is top-left.
  return QRectF(uprightToStored(a, exifOrientation), uprightToStored(b, exifOrientation)).normalized();
}

QPointF CameraGeometry::pointOfInterest(const QPointF& layerPoint, const QSizeF& layerSize, const QSizeF& storedSize,
                                        int exifOrientation) {
  // A zero-size rectangle maps both corners to the same point, so topLeft is that point.
  return outputRectOfInterest(QRectF(layerPoint, QSizeF(0, 0)), layerSize, storedSize, exifOrientation).topLeft();
}

QRect CameraGeometry::pixelRect(const QRectF& n, const QSize& bitmapSize) {
  const qreal w = bitmapSize.width(), h = bitmapSize.height();
  const qreal left = qMax<qreal>(0, n.x() * w);
  const qreal top = qMax<qreal>(0, n.y() * h);
  const qreal right = qMin(w, (n.x() + n.width()) * w);
  const qreal bottom = qMin(h, (n.y() + n.height()) * h);
  // A rectangle entirely outside the bitmap clips to nothing and yields an empty QRect.
  if (right <= left || bottom <= top) return {};
  // Whole pixels, as a bitmap cut rounds its rectangle outwards.
  const int x0 = int(std::floor(left)), y0 = int(std::floor(top));
  const int x1 = int(std::ceil(right)), y1 = int(std::ceil(bottom));
  // For example, (0.1, 0.1, 0.5, 0.5) on a 101×101 bitmap gives edges 10.1 and 60.6, which round
  // to x 10 and width 51.
  return QRect(x0, y0, x1 - x0, y1 - y0);
}

}  // namespace platform
