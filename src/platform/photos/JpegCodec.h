#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

namespace platform {

// JPEG decoding and encoding through libjpeg-turbo (SIMD, no intermediate copies): the save
// path of a 12 MP shot decodes once into one bitmap, cuts views out of it and encodes straight
// from those views. Safe to call from any thread.
class JpegCodec {
public:
  static constexpr int kDefaultQuality = 92;

  // The stored pixel size (orientation not applied); invalid for bytes that are no JPEG.
  static QSize size(const QByteArray& jpeg);
  // The stored bitmap as RGB888; null with `error` set when the bytes do not decode.
  static QImage decode(const QByteArray& jpeg, QString* error = nullptr);
  // Encodes any image (RGB888, 32-bit RGB and grey directly; other formats are converted first).
  // `exifOrientation` other than 0 adds an orientation segment. Empty on failure.
  static QByteArray encode(const QImage& image, int quality = kDefaultQuality, int exifOrientation = 0,
                           QString* error = nullptr);
  // A new bitmap (contents undefined) whose memory, when it is picture-sized, comes in the
  // system's large pages: a fresh 36 MB bitmap in small pages costs thousands of page faults,
  // several times the decode itself. Null when there is no memory for it.
  static QImage newBitmap(const QSize& size, QImage::Format format);
  // The bitmap with rows and columns swapped: pixel (u, v) lands at (v, u). Works in tiles so a
  // 12 MP picture stays quick; RGB888 and 32-bit formats keep their format.
  static QImage transposed(const QImage& image);
};

}  // namespace platform
