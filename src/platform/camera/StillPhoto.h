#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>

namespace platform {

// A still shot as the camera hands it over: the JPEG bytes, the bitmap's size as stored and the
// EXIF orientation that shows it upright. The bitmap is decoded when asked for, on the caller's
// thread, so a shot that is only saved never costs a full-size bitmap.
struct StillPhoto {
  QByteArray jpeg;
  QSize storedSize;
  int exifOrientation = 1;

  bool isNull() const { return jpeg.isEmpty(); }
  QImage bitmap(QString* error = nullptr) const;
};

}  // namespace platform
