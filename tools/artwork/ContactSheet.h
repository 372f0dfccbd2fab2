#pragma once

#include "ArtKit.h"

namespace art {

// Every picture scaled into a tile over a checkerboard, its name under it.
QImage contactSheet(const QList<Entry>& entries, int columns = 10);
// Each built-in scene composed from its eleven layers, as the carousel shows it at rest, next to
// a mid-drag frame (side pieces half in) and its navigation bar on top.
QImage sceneSheet();

}  // namespace art
