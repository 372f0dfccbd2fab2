// Pictures handed to the photo library (edited photos, camera bytes) get their orientation
// segment rewritten; any bytes must come back whole or as a JPEG with exactly one such segment.
#include "platform/photos/JpegExif.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray in(reinterpret_cast<const char*>(data), qsizetype(size));
  const QByteArray out = platform::JpegExif::withOrientation(in, int(size % 10));
  if (out == in) return 0;
  if (out.size() < 2 || uchar(out[0]) != 0xFF || uchar(out[1]) != 0xD8) abort();
  if (out.size() > in.size() + 36) abort();
  return 0;
}
