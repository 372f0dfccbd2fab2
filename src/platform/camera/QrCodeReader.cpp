/*
 * In a ZXing build, clips the region to the frame, converts it to 8-bit grey and asks ZXing for QR
 * codes only, trying harder and with rotation. The corners are shifted back into frame pixels.
 * Without ZXing, read() returns an empty list and isAvailable() reports false.
 */
#include "platform/camera/QrCodeReader.h"

#ifdef KELVOR_HAVE_ZXING
#define ZX_USE_UTF8 1
#include <ZXing/ReadBarcode.h>
#endif

namespace platform {

bool QrCodeReader::isAvailable() {
#ifdef KELVOR_HAVE_ZXING
  return true;
#else
  return false;
#endif
}

QList<MetadataObject> QrCodeReader::read(const QImage& frame, const QRect& region) {
  QList<MetadataObject> found;
#ifdef KELVOR_HAVE_ZXING
  if (frame.isNull()) return found;
  // A region partly outside the frame is clipped: (700, 0, 100, 100) on a 750-wide frame becomes
  // (700, 0, 50, 100).
  const QRect area = region.isEmpty() ? frame.rect() : region.intersected(frame.rect());
  if (area.width() < 21 || area.height() < 21) return found;  // smaller than any QR code
  const QImage gray = frame.copy(area).convertToFormat(QImage::Format_Grayscale8);
  // bytesPerLine is passed as the row stride because Qt pads each scanline to 4 bytes; a
  // 50-pixel-wide grey image has a stride of 52.
  const ZXing::ImageView view(gray.constBits(), gray.width(), gray.height(), ZXing::ImageFormat::Lum,
                              int(gray.bytesPerLine()));
  ZXing::DecodeHints hints;
  hints.setFormats(ZXing::BarcodeFormat::QRCode);
  hints.setTryHarder(true);
  hints.setTryRotate(true);
  try {
    for (const ZXing::Result& r : ZXing::ReadBarcodes(view, hints)) {
      if (!r.isValid() || r.format() != ZXing::BarcodeFormat::QRCode) continue;
      MetadataObject obj;
      obj.type = MetadataObject::Type::QRCode;
      obj.stringValue = QString::fromStdString(r.text());
      // ZXing positions are relative to the cropped image; adding the area's origin maps them into
      // frame pixels.
      for (const auto& p : r.position()) obj.corners << QPointF(p.x + area.x(), p.y + area.y());
      found.append(obj);
    }
  } catch (const std::exception&) {
    // A damaged picture is a picture without a code.
  }
#else
  Q_UNUSED(frame);
  Q_UNUSED(region);
#endif
  return found;
}

}  // namespace platform
