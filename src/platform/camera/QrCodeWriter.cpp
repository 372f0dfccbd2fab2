#include "platform/camera/QrCodeWriter.h"

#include <QDir>
#include <cstring>
#include <QFileInfo>

#ifdef KELVOR_HAVE_ZXING
#include <ZXing/BitMatrix.h>
#include <ZXing/CharacterSet.h>
#include <ZXing/MultiFormatWriter.h>
#endif

namespace platform {

namespace {
constexpr int kMaxMargin = 64;
constexpr int kMaxSize = 8192;  // pixels a side; keeps a mistyped size from eating the memory
}  // namespace

QImage QrCodeWriter::image(const QString& text, int size, int margin) {
#ifdef KELVOR_HAVE_ZXING
  try {
    // The bare modules, one bit each; the scaling and the quiet zone are drawn here so every
    // module gets the same whole number of pixels and the quiet zone is `margin` modules.
    ZXing::MultiFormatWriter writer(ZXing::BarcodeFormat::QRCode);
    writer.setMargin(0);
    writer.setEncoding(ZXing::CharacterSet::UTF8);
    const ZXing::BitMatrix bits = writer.encode(text.toStdString(), 1, 1);
    const int quiet = qBound(0, margin, kMaxMargin);
    const int modules = bits.width() + 2 * quiet;
    const int scale = qMax(1, qMin(size, kMaxSize) / modules);
    QImage img(modules * scale, modules * scale, QImage::Format_Grayscale8);
    if (img.isNull()) return QImage();
    img.fill(255);
    for (int y = 0; y < bits.height(); ++y)
      for (int x = 0; x < bits.width(); ++x)
        if (bits.get(x, y))
          for (int dy = 0; dy < scale; ++dy)
            memset(img.scanLine((quiet + y) * scale + dy) + (quiet + x) * scale, 0, size_t(scale));
    return img;
  } catch (const std::exception&) {
    return QImage();
  }
#else
  Q_UNUSED(text);
  Q_UNUSED(size);
  Q_UNUSED(margin);
  return QImage();
#endif
}

bool QrCodeWriter::writePng(const QString& text, const QString& path, int size, QString* error) {
  const QImage img = image(text, size);
  if (img.isNull()) {
    if (error) *error = QStringLiteral("the text does not fit in a QR code");
    return false;
  }
  const QString dir = QFileInfo(path).absolutePath();
  if (!QDir().mkpath(dir)) {
    if (error) *error = QStringLiteral("cannot create the folder %1").arg(dir);
    return false;
  }
  if (!img.save(path, "PNG")) {
    if (error) *error = QStringLiteral("cannot write %1").arg(path);
    return false;
  }
  return true;
}

}  // namespace platform
