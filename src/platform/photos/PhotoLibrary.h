#pragma once

#include <QImage>
#include <QObject>
#include <QString>

#include <functional>

namespace platform {

// One named album of the photo library: a folder under the library's root.
struct PhotoAlbum {
  QString title;
  QString path;
};

// The user's photo library: named albums kept as folders under the Pictures folder. Answers
// come back on the main queue, as the phone's library does.
class PhotoLibrary : public QObject {
  Q_OBJECT
public:
  enum class AlbumAnswer { Created, Exists, Error };
  // `album` is filled for Created and Exists; `error` for Error.
  using AlbumCallback = std::function<void(AlbumAnswer answer, const PhotoAlbum& album, const QString& error)>;

  static PhotoLibrary& instance();

  // The folder that holds the albums (the user's Pictures folder).
  QString rootPath() const;
  // A title names one folder directly under the root: no separators, not "." or "..".
  static bool isValidAlbumTitle(const QString& title);
  bool albumExists(const QString& title) const;
  PhotoAlbum album(const QString& title) const;  // path empty for an invalid title

  // Creates the album; answers Created, Exists (an album of that title is there already) or
  // Error. `context` dying before the answer drops it.
  void createAlbum(const QString& title, AlbumCallback answer, QObject* context = nullptr);

  // Saves the image as a JPEG among the saved photos (the root folder); `done` gets the
  // error text, empty on success.
  void writeImageToSavedPhotosAlbum(const QImage& image, std::function<void(const QString& error)> done,
                                    QObject* context = nullptr);

private:
  PhotoLibrary() = default;
};

}  // namespace platform
