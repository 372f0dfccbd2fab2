#include "platform/camera/QrCodeWriter.h"

#include <QDir>
#include <QFileInfo>

#ifdef KELVOR_HAVE_ZXING
#include <ZXing/BitMatrix.h>
#include <ZXing/CharacterSet.h>
#include <ZXing/MultiFormatWriter.h>
#endif

namespace platform {

QImage QrCodeWriter::image(const QString& text, int size, int margin) {
#ifdef KELVOR_HAVE_ZXING
  try {
    ZXing::MultiFormatWriter writer(ZXing::BarcodeFormat::QRCode);
    writer.setMargin(qMax(0, margin));
    writer.setEncoding(ZXing::CharacterSet::UTF8);
    const ZXing::BitMatrix bits = writer.encode(text.toStdString(), qMax(1, size), qMax(1, size));
    QImage img(bits.width(), bits.height(), QImage::Format_Grayscale8);
    for (int y = 0; y < bits.height(); ++y) {
      uchar* line = img.scanLine(y);
      for (int x = 0; x < bits.width(); ++x) line[x] = bits.get(x, y) ? 0 : 255;
    }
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
