// Saves one photo into an album of the photo library, as a camera shot is saved, and says how it
// went: "saved <url>" or "error <why>". For the tests that save as another local user.
//   kelvor_test_photosaver ALBUM
#include "platform/photos/PhotoLibrary.h"

#include <QCoreApplication>
#include <QImage>

#include <cstdio>

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setOrganizationName("Kelvor");
  QCoreApplication::setApplicationName("kelvor");
  QImage shot(64, 48, QImage::Format_RGB32);
  shot.fill(Qt::darkCyan);
  int code = 1;
  platform::PhotoLibrary::instance().saveImage(shot, 1, app.arguments().value(1), [&code](const QString& url, const QString& error) {
    if (url.isEmpty())
      std::printf("error %s\n", error.toUtf8().constData());
    else
      std::printf("saved %s\n", url.toUtf8().constData());
    code = url.isEmpty() ? 1 : 0;
    QCoreApplication::quit();
  });
  app.exec();
  return code;
}
