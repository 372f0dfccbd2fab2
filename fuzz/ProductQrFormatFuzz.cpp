// The text of any QR code a camera sees goes through the product-code parser.
#include "device/ProductQrFormat.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
  const ProductQrFormat::Result r = ProductQrFormat::parse(text);
  if (!r.serial.isNull()) {
    // A serial only comes from a parsed code, carries the selfie-light product code and an id
    // the link can look for.
    if (r.outcome != ProductQrFormat::Result::Outcome::Parsed) abort();
    if (r.serial.size() < ProductQrFormat::kDeviceIdLength + 4) abort();
    if (r.serial.mid(r.serial.size() - 4, 2) != QStringLiteral("01")) abort();
    if (!text.contains(r.serial.left(ProductQrFormat::kDeviceIdLength))) abort();
  }
  return 0;
}
