#pragma once

#include "platform/camera/MetadataObject.h"

#include <QImage>
#include <QList>
#include <QRect>

namespace platform {

// Finds QR codes (and only QR codes) in a picture with ZXing. Safe to call from any thread.
class QrCodeReader {
public:
  // Codes inside `region` of `frame` (pixels; an empty region means the whole frame). A code
  // that lies only partly inside the region is not read. Corners are in frame pixels.
  static QList<MetadataObject> read(const QImage& frame, const QRect& region = QRect());
  static bool isAvailable();  // false in a build without ZXing
};

}  // namespace platform
