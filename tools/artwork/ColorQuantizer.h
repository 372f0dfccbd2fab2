#pragma once

// Median-cut colour reduction for the GIF writer: builds one palette from any number of
// pictures (so an animation does not flicker between frames) and maps colours to it.

#include <QHash>
#include <QImage>
#include <QList>
#include <QRgb>
#include <QVector>

namespace art {

class ColorQuantizer {
public:
  // Pixels with alpha below this count as transparent and are left out of the palette.
  static constexpr int kAlphaCut = 128;

  void addImage(const QImage& img, const QColor& matte);
  // Builds at most maxColors entries (1..256).
  QVector<QRgb> buildPalette(int maxColors);
  // Index of the nearest palette colour (the palette of the last buildPalette call).
  int nearest(QRgb c);
  // A pixel composited over the matte colour, as the GIF will show it.
  static QRgb flatten(QRgb argb, QRgb matte);

private:
  QHash<quint32, quint32> m_histogram;  // 15-bit colour key -> pixel count
  QVector<QRgb> m_palette;
  QHash<quint32, int> m_lookup;
};

}  // namespace art
