#pragma once

#include <QColor>
#include <QHash>
#include <QImage>

#include <algorithm>
#include <cmath>

// How well the text painted in an area stands out, as a reader judges it: the contrast ratio
// (1 for none, 21 for black on white) between the area's most common colour, its background,
// and the pixel that stands out most from it, the ink. Small text needs 4.5 to be read.
inline double relativeLuminance(QRgb c) {
  const auto channel = [](int v) {
    const double s = v / 255.0;
    return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * channel(qRed(c)) + 0.7152 * channel(qGreen(c)) + 0.0722 * channel(qBlue(c));
}

inline double contrastRatio(QRgb a, QRgb b) {
  const double la = relativeLuminance(a), lb = relativeLuminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

inline double textContrast(const QImage& area) {
  const QImage img = area.convertToFormat(QImage::Format_RGB32);
  QHash<QRgb, int> counts;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) ++counts[img.pixel(x, y) | 0xff000000u];
  if (counts.isEmpty()) return 1.0;
  QRgb background = counts.begin().key();
  for (auto it = counts.begin(); it != counts.end(); ++it)
    if (it.value() > counts.value(background)) background = it.key();
  double best = 1.0;
  for (auto it = counts.begin(); it != counts.end(); ++it) best = std::max(best, contrastRatio(background, it.key()));
  return best;
}
