#include "platform/photos/PhotoLibrary.h"

#include "platform/foundation/Scheduler.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace platform {

PhotoLibrary& PhotoLibrary::instance() {
  static PhotoLibrary* library = new PhotoLibrary;
  return *library;
}

QString PhotoLibrary::rootPath() const {
  return QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
}

bool PhotoLibrary::isValidAlbumTitle(const QString& title) {
  if (title.trimmed().isEmpty() || title.size() > 255) return false;
  if (title == "." || title == "..") return false;
  for (const QChar c : title)
    if (c == '/' || c == '\\' || c.unicode() < 0x20) return false;
  return true;
}

PhotoAlbum PhotoLibrary::album(const QString& title) const {
  if (!isValidAlbumTitle(title)) return {title, QString()};
  return {title, QDir(rootPath()).filePath(title)};
}

bool PhotoLibrary::albumExists(const QString& title) const {
  const PhotoAlbum a = album(title);
  return !a.path.isEmpty() && QFileInfo(a.path).isDir();
}

void PhotoLibrary::createAlbum(const QString& title, AlbumCallback answer, QObject* context) {
  AlbumAnswer kind = AlbumAnswer::Created;
  QString error;
  const PhotoAlbum a = album(title);
  if (a.path.isEmpty()) {
    kind = AlbumAnswer::Error;
    error = QString("invalid album title \"%1\"").arg(title);
  } else if (QFileInfo(a.path).isDir()) {
    kind = AlbumAnswer::Exists;
  } else if (QFileInfo::exists(a.path) || !QDir().mkpath(a.path)) {
    kind = AlbumAnswer::Error;
    error = QString("cannot create album folder %1").arg(a.path);
  }
  const bool hasContext = context != nullptr;
  Scheduler::instance().post(
      [answer = std::move(answer), kind, a, error] {
        if (answer) answer(kind, kind == AlbumAnswer::Error ? PhotoAlbum{} : a, error);
      },
      hasContext ? context : this);
}

void PhotoLibrary::writeImageToSavedPhotosAlbum(const QImage& image, std::function<void(const QString&)> done,
                                                QObject* context) {
  QString error;
  if (image.isNull()) {
    error = "no image";
  } else if (!QDir().mkpath(rootPath())) {
    error = "cannot create " + rootPath();
  } else {
    const QString stamp = QDateTime::currentDateTime().toString("yyyyMMdd_HHmmsszzz");
    QString path = QDir(rootPath()).filePath("IMG_" + stamp + ".jpg");
    for (int n = 1; QFileInfo::exists(path); ++n)
      path = QDir(rootPath()).filePath(QString("IMG_%1_%2.jpg").arg(stamp).arg(n));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || !image.save(&file, "JPG", 100) || !file.commit())
      error = "cannot write " + path;
  }
  Scheduler::instance().post([done = std::move(done), error] { if (done) done(error); },
                             context ? context : this);
}

}  // namespace platform
