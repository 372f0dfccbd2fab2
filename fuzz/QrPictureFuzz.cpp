// Pictures the QR reader is given: camera frames (any pixels, any region of interest) and
// picture files (the synthetic camera's). Whatever they hold, reading gives codes or nothing,
// and each code's text goes through the product-code parser as the scanner does.
// Byte 0: bit 0 a picture file (the rest of the input) or a grey frame; bits 1-2 the region.
// Frame: byte 1 gives the width (21 to 84 pixels), the rest are its pixels, row by row.
#include "FuzzSupport.h"
#include "device/ProductQrFormat.h"
#include "platform/camera/QrCodeReader.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>

#include <cstdint>
#include <cstdlib>
#include <cstring>

using platform::QrCodeReader;

namespace {

QImage frameFrom(const uint8_t* data, size_t size) {
  if (size < 1) return {};
  const int width = 21 + data[0] % 64;
  const int height = int((size - 1) / size_t(width));
  if (height < 21) return {};
  QImage frame(width, height, QImage::Format_Grayscale8);
  for (int y = 0; y < height; ++y) std::memcpy(frame.scanLine(y), data + 1 + size_t(y) * width, size_t(width));
  return frame;
}

QImage pictureFrom(const uint8_t* data, size_t size) {
  QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
  QBuffer buffer(&bytes);
  QImageReader reader(&buffer);
  // Large pictures only cost time here; the reader gets the same pixels from a small one.
  const QSize s = reader.size();
  if (!s.isValid() || qint64(s.width()) * s.height() > 256 * 256) return {};
  return reader.read();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  setUpFuzzProcess();
  if (size < 1) return 0;
  const QImage image = (data[0] & 1) ? pictureFrom(data + 1, size - 1) : frameFrom(data + 1, size - 1);
  if (image.isNull()) return 0;
  const QRect whole = image.rect();
  const QRect regions[] = {QRect(), whole.adjusted(0, 0, -whole.width() / 2, 0), whole.adjusted(3, 3, -3, -3),
                           whole.translated(-7, -7)};
  for (const auto& code : QrCodeReader::read(image, regions[(data[0] >> 1) & 3])) {
    check(code.type == platform::MetadataObject::Type::QRCode);
    (void)ProductQrFormat::parse(code.stringValue);
  }
  return 0;
}
