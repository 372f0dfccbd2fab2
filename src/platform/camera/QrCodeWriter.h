#pragma once

#include <QImage>
#include <QString>

namespace platform {

// Draws QR codes with ZXing (demo pictures, tests).
class QrCodeWriter {
public:
  // The code for `text` (UTF-8) as black modules on white with a quiet zone of `margin`
  // modules, every module the same whole number of pixels: the largest such picture no wider
  // than `size` (larger only when `size` is below one pixel a module). Null when the text does
  // not fit in a QR code.
  static QImage image(const QString& text, int size = 300, int margin = 4);
  // Writes image() as a PNG; false (and the reason in *error) on failure.
  static bool writePng(const QString& text, const QString& path, int size = 300, QString* error = nullptr);
};

}  // namespace platform
