/*
 * Reduces colours by median cut. addImage composites each pixel that is opaque enough over a matte
 * and counts it in a histogram keyed by five bits per channel, adding to earlier calls, so feeding
 * every frame before buildPalette gives one shared palette. buildPalette splits the histogram into
 * boxes and averages each box into one entry, and it also empties the lookup cache. nearest then
 * maps a full colour to an index of that palette and memoises the answer, so it has to run after
 * buildPalette.
 */
#include "ColorQuantizer.h"

#include <QColor>

#include <algorithm>
#include <array>

namespace art {

namespace {
// Keeps the top five bits of each channel, red highest: (200,100,50) becomes (25,12,6), which
// gives 25<<10 | 12<<5 | 6 = 25990.
quint32 key15(QRgb c) { return ((qRed(c) >> 3) << 10) | ((qGreen(c) >> 3) << 5) | (qBlue(c) >> 3); }
QRgb fromKey(quint32 k) {
  // Widens a five-bit value by repeating its top bits in the low three, so 0 stays 0, 31 gives 255
  // and 25 gives 200|6 = 206.
  auto ch = [](quint32 v) { return int((v << 3) | (v >> 2)); };
  return qRgb(ch((k >> 10) & 31), ch((k >> 5) & 31), ch(k & 31));
}

struct Box {
  QVector<QPair<quint32, quint32>> colors;  // key, count
  // Returns 0, 1 or 2 (red, green, blue) for the channel with the largest span over the widened
  // colours, and writes that span to *extent; a tie keeps the earlier channel.
  int widestChannel(int* extent) const {
    std::array<int, 3> lo{255, 255, 255}, hi{0, 0, 0};
    for (const auto& [k, n] : colors) {
      const QRgb c = fromKey(k);
      const int v[3] = {qRed(c), qGreen(c), qBlue(c)};
      for (int i = 0; i < 3; ++i) {
        lo[i] = std::min(lo[i], v[i]);
        hi[i] = std::max(hi[i], v[i]);
      }
    }
    int best = 0;
    for (int i = 1; i < 3; ++i)
      if (hi[i] - lo[i] > hi[best] - lo[best]) best = i;
    *extent = hi[best] - lo[best];
    return best;
  }
  quint64 weight() const {
    quint64 w = 0;
    for (const auto& e : colors) w += e.second;
    return w;
  }
  // Count-weighted mean of the widened colours, rounded half up; an empty box gives black.
  QRgb average() const {
    double r = 0, g = 0, b = 0, n = 0;
    for (const auto& [k, cnt] : colors) {
      const QRgb c = fromKey(k);
      r += qRed(c) * double(cnt);
      g += qGreen(c) * double(cnt);
      b += qBlue(c) * double(cnt);
      n += cnt;
    }
    if (n == 0) return qRgb(0, 0, 0);
    return qRgb(int(r / n + 0.5), int(g / n + 0.5), int(b / n + 0.5));
  }
};
}  // namespace

QRgb ColorQuantizer::flatten(QRgb c, QRgb matte) {
  const int a = qAlpha(c);
  // Integer alpha blend rounded to nearest: white over black at alpha 128 gives (32640 + 127) /
  // 255 = 128. The result is fully opaque.
  auto ch = [a](int fg, int bg) { return (fg * a + bg * (255 - a) + 127) / 255; };
  return qRgb(ch(qRed(c), qRed(matte)), ch(qGreen(c), qGreen(matte)), ch(qBlue(c), qBlue(matte)));
}

void ColorQuantizer::addImage(const QImage& src, const QColor& matte) {
  const QImage img = src.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < img.height(); ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
    for (int x = 0; x < img.width(); ++x) {
      // Pixels under kAlphaCut are encoded as the transparent index, so they must not pull palette
      // entries toward them.
      if (qAlpha(line[x]) < kAlphaCut) continue;
      m_histogram[key15(flatten(line[x], matte.rgb()))] += 1;
    }
  }
}

QVector<QRgb> ColorQuantizer::buildPalette(int maxColors) {
  maxColors = std::clamp(maxColors, 1, 256);
  QList<Box> boxes;
  Box all;
  for (auto it = m_histogram.constBegin(); it != m_histogram.constEnd(); ++it)
    all.colors.append({it.key(), it.value()});
  // QHash iteration order is not fixed, so sorting by key makes the boxes, and thus the palette,
  // the same for the same input.
  std::sort(all.colors.begin(), all.colors.end());  // stable order -> same palette every run
  if (!all.colors.isEmpty()) boxes.append(all);
  while (boxes.size() < maxColors) {
    // Split the heaviest box that still has more than one colour along its widest channel.
    int pick = -1;
    quint64 bestScore = 0;
    for (int i = 0; i < boxes.size(); ++i) {
      if (boxes[i].colors.size() < 2) continue;
      int extent = 0;
      boxes[i].widestChannel(&extent);
      // Favours boxes that are both heavy and wide: weight 100 with extent 40 scores 4100.
      const quint64 score = boxes[i].weight() * quint64(extent + 1);
      if (score > bestScore) {
        bestScore = score;
        pick = i;
      }
    }
    // No box with two or more colours is left, so the palette can end up smaller than maxColors.
    if (pick < 0) break;
    Box box = boxes.takeAt(pick);
    int extent = 0;
    const int ch = box.widestChannel(&extent);
    std::sort(box.colors.begin(), box.colors.end(), [ch](const auto& a, const auto& b) {
      const QRgb ca = fromKey(a.first), cb = fromKey(b.first);
      const int va = ch == 0 ? qRed(ca) : ch == 1 ? qGreen(ca) : qBlue(ca);
      const int vb = ch == 0 ? qRed(cb) : ch == 1 ? qGreen(cb) : qBlue(cb);
      // Ties on the channel fall back to the key, so the split point does not depend on sort
      // stability.
      return va != vb ? va < vb : a.first < b.first;
    });
    // Cuts after the first colour whose running count reaches half the weight. The loop stops
    // before the last colour and cut starts at 1, so both halves are non-empty: counts 5,1,1,1
    // (half 4) split into {5} and {1,1,1}.
    const quint64 half = box.weight() / 2;
    quint64 acc = 0;
    int cut = 1;
    for (int i = 0; i < box.colors.size() - 1; ++i) {
      acc += box.colors[i].second;
      cut = i + 1;
      if (acc >= half) break;
    }
    Box a, b;
    a.colors = box.colors.mid(0, cut);
    b.colors = box.colors.mid(cut);
    boxes.append(a);
    boxes.append(b);
  }
  m_palette.clear();
  for (const Box& b : boxes) m_palette.append(b.average());
  // With an empty histogram the palette is a single black entry, never empty.
  if (m_palette.isEmpty()) m_palette.append(qRgb(0, 0, 0));
  // Cached indices refer to the previous palette.
  m_lookup.clear();
  return m_palette;
}

int ColorQuantizer::nearest(QRgb c) {
  // Adds the low three bits of each channel above the 15-bit key, so the key holds the full 24-bit
  // colour and a cache hit is exact.
  const quint32 k = key15(c) | (quint32(qRed(c) & 7) << 15) | (quint32(qGreen(c) & 7) << 18) |
                    (quint32(qBlue(c) & 7) << 21);
  auto hit = m_lookup.constFind(k);
  if (hit != m_lookup.constEnd()) return hit.value();
  int best = 0;
  int bestD = INT_MAX;
  for (int i = 0; i < m_palette.size(); ++i) {
    const int dr = qRed(c) - qRed(m_palette[i]);
    const int dg = qGreen(c) - qGreen(m_palette[i]);
    const int db = qBlue(c) - qBlue(m_palette[i]);
    // Weighted squared distance with green counted most and blue least; on a tie the lower index
    // wins.
    const int d = 3 * dr * dr + 4 * dg * dg + 2 * db * db;
    if (d < bestD) {
      bestD = d;
      best = i;
    }
  }
  m_lookup.insert(k, best);
  return best;
}

}  // namespace art
