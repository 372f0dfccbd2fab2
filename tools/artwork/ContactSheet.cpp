/*
 * Draws preview sheets for checking artwork. contactSheet lays entries out row by row in 200 px
 * tiles, each holding a checkerboard square with the picture centred on it and a label under it.
 * sceneSheet builds five scenes from sceneLayers and sceneNavBar in two rows, at rest and
 * mid-drag.
 */
#include "ContactSheet.h"

#include <QFontMetrics>

namespace art {

namespace {
// Squares alternate by the parity of their grid position counted from the image origin;
// intersected trims the squares at the right and bottom edges to the box.
void checker(QPainter& p, const QRect& r) {
  const int s = 8;
  for (int y = r.top(); y < r.bottom(); y += s)
    for (int x = r.left(); x < r.right(); x += s)
      p.fillRect(QRect(x, y, s, s).intersected(r),
                 ((x / s + y / s) % 2) ? QColor(64, 68, 78) : QColor(84, 88, 98));
}
}  // namespace

QImage contactSheet(const QList<Entry>& entries, int columns) {
  const int tileW = 200, tileH = 200, pic = 168;
  // Rounds up (23 entries in 10 columns take 3 rows); columns must be positive. max(1, rows) keeps
  // an empty list from giving a zero-height image.
  const int rows = (int(entries.size()) + columns - 1) / columns;
  QImage sheet(columns * tileW, std::max(1, rows) * tileH, QImage::Format_RGB32);
  sheet.fill(QColor(40, 42, 48));
  QPainter p(&sheet);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  p.setRenderHint(QPainter::Antialiasing);
  QFont f("DejaVu Sans");
  f.setPixelSize(11);
  p.setFont(f);
  for (int i = 0; i < entries.size(); ++i) {
    const Entry& e = entries[i];
    const QRect tile((i % columns) * tileW, (i / columns) * tileH, tileW, tileH);
    const QRect box(tile.left() + (tileW - pic) / 2, tile.top() + 6, pic, pic);
    checker(p, box);
    if (!e.preview.isNull()) {
      QSize s = e.preview.size();
      // Shrinks a picture larger than 168 px on either side, enlarges one smaller than 84 px on
      // both, and leaves others at native size; 40x30 becomes 168x126.
      if (s.width() > pic || s.height() > pic || (s.width() < pic / 2 && s.height() < pic / 2))
        s.scale(box.size(), Qt::KeepAspectRatio);
      const QRect target(box.center().x() - s.width() / 2 + 1, box.center().y() - s.height() / 2 + 1,
                         s.width(), s.height());
      p.drawImage(target, e.preview);
    }
    p.setPen(QColor(230, 232, 236));
    // Shows the preview's own size, not the drawn size, elided in the middle to fit the tile.
    const QString label =
        QString("%1  %2x%3").arg(e.name).arg(e.preview.width()).arg(e.preview.height());
    p.drawText(QRect(tile.left() + 2, box.bottom() + 4, tileW - 4, 18), Qt::AlignCenter,
               QFontMetrics(f).elidedText(label, Qt::ElideMiddle, tileW - 4));
  }
  return sheet;
}

QImage sceneSheet() {
  // Row 1: each scene at rest. Row 2: mid-drag, its side pieces half way in.
  const int w = 375, h = 667, gap = 12;
  // Five 375-wide columns and two 667-tall rows with 12 px gaps give 1947 x 1370.
  QImage sheet(5 * (w + gap) + gap, 2 * (h + gap) + gap, QImage::Format_RGB32);
  sheet.fill(QColor(30, 30, 34));
  QPainter p(&sheet);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  for (int n = 1; n <= 5; ++n) {
    const QList<QImage> layers = sceneLayers(n);
    const QImage nav = sceneNavBar(n);
    for (int v = 0; v < 2; ++v) {
      const int x0 = gap + (n - 1) * (w + gap);
      const int y0 = gap + v * (h + gap);
      // save/restore drops each cell's clip, so shifted layers cannot spill into the next cell.
      p.save();
      p.setClipRect(QRect(x0, y0, w, h));
      for (int k = 0; k < layers.size(); ++k) {
        double dx = 0;
        // In the mid-drag row, layers 3 to 6 move half a width left and layers from 7 on half a
        // width right.
        if (v == 1 && k >= 3) dx = (k < 7 ? -0.5 : 0.5) * w;
        p.drawImage(QRectF(x0 + dx, y0, w, h), layers[k]);
      }
      p.drawImage(QRectF(x0, y0, w, 64), nav);
      p.restore();
    }
  }
  return sheet;
}

}  // namespace art
