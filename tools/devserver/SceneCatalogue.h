#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariantMap>

namespace devserver {

// The scenes the server offers until someone fills the catalogue: two scenes whose pictures
// are drawn in code the first time they are asked for. A data folder can replace them with a
// "catalogue.json" (an array of catalogue records) and picture files under "upload/".
class SceneCatalogue {
public:
  static QList<QVariantMap> defaultScenes();
  // The PNG of a default scene's picture at `relativePath` ("scenes/starry/bg3.png"); empty
  // when the path names none of them.
  static QByteArray defaultPicture(const QString& relativePath);
  // Records from a JSON file holding an array of objects; texts only, unknown keys dropped.
  static QList<QVariantMap> loadFile(const QString& path, QString* error);
  // The same from the file's bytes; *error says why when they are not such an array.
  static QList<QVariantMap> parse(const QByteArray& json, QString* error);
};

}  // namespace devserver
