#pragma once

#include <QImage>
#include <QSizeF>

namespace platform {

// A bitmap as stored together with the orientation flag that says how to show it upright and
// the scale of its points, like a phone's image object. Flags: up 0, down 1, left 2, right 3,
// up mirrored 4, down mirrored 5, left mirrored 6, right mirrored 7.
class OrientedImage {
public:
  enum Orientation { Up = 0, Down, Left, Right, UpMirrored, DownMirrored, LeftMirrored, RightMirrored };

  OrientedImage() = default;
  explicit OrientedImage(const QImage& bitmap, int orientation = Up, qreal scale = 1.0)
      : m_bitmap(bitmap), m_orientation(orientation >= Up && orientation <= RightMirrored ? orientation : Up),
        m_scale(scale > 0 ? scale : 1.0) {}

  bool isNull() const { return m_bitmap.isNull(); }
  const QImage& bitmap() const { return m_bitmap; }
  int orientation() const { return m_orientation; }
  qreal scale() const { return m_scale; }
  // The size in points as shown: the bitmap's sides swapped for the four left and right flags.
  QSizeF size() const;
  // True for the flags that swap the bitmap's sides.
  static bool swapsSides(int orientation) { return orientation == Left || orientation == Right ||
                                                   orientation == LeftMirrored || orientation == RightMirrored; }

  // The picture as shown, with the orientation applied.
  QImage uprightBitmap() const;

  // EXIF orientation (1–8) ↔ flag; anything unknown counts as upright.
  static int fromExif(int exif);
  static int toExif(int orientation);
  // The EXIF orientation applied to a bitmap.
  static QImage applyExif(const QImage& bitmap, int exif);

private:
  QImage m_bitmap;
  int m_orientation = Up;
  qreal m_scale = 1.0;
};

}  // namespace platform
