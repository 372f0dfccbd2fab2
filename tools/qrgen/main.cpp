// Writes the QR code of a text as a PNG, e.g.
//   kelvor-qrgen "serialnum=Orbix-A1B2C3D4E5F6" resources/demo/orbix.png
#include "platform/camera/QrCodeReader.h"
#include "platform/camera/QrCodeWriter.h"

#include <QCoreApplication>
#include <QImage>
#include <QTextStream>

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);  // pictures only; no display needed
  const QStringList args = app.arguments();
  QTextStream err(stderr);
  if (args.size() < 3 || args.size() > 4) {
    err << "usage: kelvor-qrgen TEXT OUTPUT.png [SIZE]\n";
    return 2;
  }
  int size = 300;
  if (args.size() == 4) {
    bool ok = false;
    size = args[3].toInt(&ok);
    if (!ok || size < 21 || size > 4000) {
      err << "kelvor-qrgen: SIZE must be a whole number of pixels from 21 to 4000\n";
      return 2;
    }
  }
  QString error;
  if (!platform::QrCodeWriter::writePng(args[1], args[2], size, &error)) {
    err << "kelvor-qrgen: " << error << "\n";
    return 1;
  }
  // Read it back so a picture that no scanner could read is never left behind as a demo.
  const auto found = platform::QrCodeReader::read(QImage(args[2]));
  if (found.isEmpty() || found.first().stringValue != args[1]) {
    err << "kelvor-qrgen: the written code does not read back as the text\n";
    return 1;
  }
  return 0;
}
