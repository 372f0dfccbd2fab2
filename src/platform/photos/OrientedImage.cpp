/*
 * Maps orientation flags to EXIF values (1–8) and back, and does the pixel work: uprightBitmap()
 * turns its flag back into EXIF so applyExif() builds the upright picture from mirrors and
 * JpegCodec::transposed.
 */
#include "platform/photos/OrientedImage.h"

#include "platform/photos/JpegCodec.h"

namespace platform {

QSizeF OrientedImage::size() const {
  // A 3000x4000 bitmap at scale 2 is 1500x2000 points, shown as 2000x1500 for Left or Right.
  const QSizeF s = QSizeF(m_bitmap.size()) / m_scale;
  return swapsSides(m_orientation) ? s.transposed() : s;
}

int OrientedImage::fromExif(int exif) {
  switch (exif) {
    case 3: return Down;
    case 8: return Left;
    case 6: return Right;
    case 2: return UpMirrored;
    case 4: return DownMirrored;
    case 5: return LeftMirrored;
    case 7: return RightMirrored;
    default: return Up;
  }
}

int OrientedImage::toExif(int orientation) {
  // Indexed by flag, the inverse of fromExif: Left (2) gives 8 and LeftMirrored (6) gives 5.
  static const int exif[] = {1, 3, 8, 6, 2, 4, 5, 7};
  return orientation >= Up && orientation <= RightMirrored ? exif[orientation] : 1;
}

QImage OrientedImage::applyExif(const QImage& bitmap, int exif) {
  switch (exif) {
    case 2: return bitmap.mirrored(true, false);
    case 3: return bitmap.mirrored(true, true);
    case 4: return bitmap.mirrored(false, true);
    case 5: return JpegCodec::transposed(bitmap);
    case 6: return JpegCodec::transposed(bitmap).mirrored(true, false);   // a quarter turn clockwise
    case 7: return JpegCodec::transposed(bitmap).mirrored(true, true);
    case 8: return JpegCodec::transposed(bitmap).mirrored(false, true);   // a quarter turn back
    default: return bitmap;
  }
}

QImage OrientedImage::uprightBitmap() const { return applyExif(m_bitmap, toExif(m_orientation)); }

}  // namespace platform
