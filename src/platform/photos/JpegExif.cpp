#include "platform/photos/JpegExif.h"

namespace platform {

namespace {
// The APP1 segment: "Exif" header, big-endian TIFF header, one IFD with the orientation.
QByteArray orientationSegment(int orientation) {
  QByteArray s;
  s.append("\xFF\xE1", 2);
  s.append("\x00\x22", 2);  // 34 bytes including the length itself
  s.append("Exif\0\0", 6);
  s.append("MM\x00\x2A\x00\x00\x00\x08", 8);
  s.append("\x00\x01", 2);                  // one entry
  s.append("\x01\x12\x00\x03\x00\x00\x00\x01", 8);  // Orientation, SHORT, count 1
  s.append(char(0));
  s.append(char(orientation));
  s.append("\x00\x00", 2);
  s.append("\x00\x00\x00\x00", 4);  // no next IFD
  return s;
}
}  // namespace

QByteArray JpegExif::withOrientation(const QByteArray& jpeg, int orientation) {
  if (jpeg.size() < 4 || uchar(jpeg[0]) != 0xFF || uchar(jpeg[1]) != 0xD8) return jpeg;
  if (orientation < 1 || orientation > 8) orientation = 1;
  QByteArray out;
  out.reserve(jpeg.size() + 40);
  out.append(jpeg.constData(), 2);
  out.append(orientationSegment(orientation));
  // Copy the markers before the image data, leaving out EXIF segments already there.
  qsizetype pos = 2;
  while (pos + 4 <= jpeg.size() && uchar(jpeg[pos]) == 0xFF) {
    const uchar marker = uchar(jpeg[pos + 1]);
    if (marker == 0xDA || marker == 0xD9 || (marker >= 0xD0 && marker <= 0xD7)) break;
    const int len = (uchar(jpeg[pos + 2]) << 8) | uchar(jpeg[pos + 3]);
    if (len < 2 || pos + 2 + len > jpeg.size()) break;
    const bool exif = marker == 0xE1 && len >= 8 && jpeg.mid(pos + 4, 6) == QByteArray("Exif\0\0", 6);
    if (!exif) out.append(jpeg.constData() + pos, 2 + len);
    pos += 2 + len;
  }
  out.append(jpeg.constData() + pos, jpeg.size() - pos);
  return out;
}

}  // namespace platform
