#pragma once

#include <QByteArray>

namespace platform {

// The one EXIF field the app writes: a picture's orientation, in a minimal APP1 segment.
class JpegExif {
public:
  // `jpeg` with an EXIF segment carrying `orientation` (1–8) right after its start marker; any
  // EXIF segment it had is dropped. Bytes that are no JPEG come back unchanged.
  static QByteArray withOrientation(const QByteArray& jpeg, int orientation);
};

}  // namespace platform
