#pragma once

#include "platform/ui/Image.h"
#include "scenes/HomeCarouselModel.h"

#include <QPixmap>

// Turns the carousel's pictures into pixmaps. Resources come from platform::Image; files of
// downloaded scenes are decoded once per version of the file and kept in QPixmapCache.
class ScenePicture {
public:
  // Null for a null picture, a missing file or one that does not decode.
  static QPixmap pixmap(const HomeCarouselModel::Picture& picture);
  // A full-screen layer picture, decoded only as large as the screen shows it.
  // Cut to its visible part (see platform::Image::screenSizedTrimmed).
  static platform::Image::Trimmed layerPixmap(const HomeCarouselModel::Picture& picture, const QSize& points);
};
