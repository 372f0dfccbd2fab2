/*
 * Image helpers over OrientedImage. They take a widget screenshot and cut a rectangle that shares
 * the source's pixels. The rounding, resizing and fitting helpers first turn the picture upright,
 * then paint it into a new transparent ARGB bitmap marked Up. Only the screenshot and the fit take
 * the primary screen's pixel ratio, which is 1 when there is no screen.
 */
#include "common/UIImageCrop.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QWidget>

#include <cmath>

using platform::OrientedImage;

namespace {
qreal screenScale() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? screen->devicePixelRatio() : 1.0;
}

// An upright bitmap sized in points × scale, for the drawing helpers (the orientation is applied
// before drawing so a turned picture is never stretched).
QImage uprightOf(const OrientedImage& image) { return image.uprightBitmap(); }

// Cleanup for croppedImage's wrapping image: it deletes the QImage copy that kept the source
// buffer alive.
void releaseShared(void* info) { delete static_cast<QImage*>(info); }
}  // namespace

OrientedImage UIImageCrop::screenshotFromView(QWidget* view) {
  if (!view) return {};
  const qreal s = screenScale();
  // The view size is doubled before the screen scale is applied: a 100×50 view at scale 3 gives a
  // 600×300 bitmap with pixel ratio 3.
  const QSize points = view->size() * 2;
  QImage shot(qRound(points.width() * s), qRound(points.height() * s), QImage::Format_RGB32);
  shot.fill(Qt::black);
  shot.setDevicePixelRatio(s);
  QPainter p(&shot);
  view->render(&p, QPoint(), QRegion(), QWidget::DrawChildren | QWidget::DrawWindowBackground);
  p.end();
  return OrientedImage(shot, OrientedImage::Up, s);
}

OrientedImage UIImageCrop::croppedImage(const OrientedImage& image, const QRectF& rect) {
  const QImage& src = image.bitmap();
  // The rect is rounded outward: 10.4,5.6 to 20.2,9.1 covers pixels 10..20 by 5..9, which is 11×5,
  // before it is clipped to the bitmap.
  const QRect r = QRect(QPoint(int(std::floor(rect.left())), int(std::floor(rect.top()))),
                        QPoint(int(std::ceil(rect.right())) - 1, int(std::ceil(rect.bottom())) - 1))
                      .intersected(src.rect());
  if (r.isEmpty()) return {};
  QImage cut;
  // The byte offset needs whole bytes per pixel, so sub-byte formats take a plain copy instead.
  if (src.depth() >= 8) {
    // A window onto the receiver's pixels; the copy of the receiver it keeps holds them alive.
    const uchar* start = src.constBits() + r.y() * src.bytesPerLine() + r.x() * (src.depth() / 8);
    // Wraps the source memory from the rect's first pixel, using the source's row stride. The heap
    // copy of src shares that buffer and holds it until releaseShared runs.
    cut = QImage(start, r.width(), r.height(), src.bytesPerLine(), src.format(), releaseShared, new QImage(src));
    if (src.format() == QImage::Format_Indexed8) cut.setColorTable(src.colorTable());
  } else {
    cut = src.copy(r);
  }
  return OrientedImage(cut, image.orientation(), 1.0);
}

OrientedImage UIImageCrop::rotateUIImage(const OrientedImage& image) {
  // The bitmap is turned upright, then stretched to image.size() truncated to whole units whenever
  // the two differ, so the result at scale 1 has one pixel per unit.
  if (image.orientation() == OrientedImage::Up) return image;
  const QSize points(int(image.size().width()), int(image.size().height()));
  QImage upright = uprightOf(image);
  if (upright.size() != points && !points.isEmpty())
    upright = upright.scaled(points, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  return OrientedImage(upright, OrientedImage::Up, 1.0);
}

OrientedImage UIImageCrop::createRoundedRectImage(const OrientedImage& image, const QSizeF& size, double radius) {
  Q_UNUSED(size);
  const int w = int(image.size().width());
  const int h = int(image.size().height());
  if (image.isNull() || w <= 0 || h <= 0) return {};
  const qreal r = radius == 0 ? 8.0 : radius;
  QImage out(w, h, QImage::Format_ARGB32_Premultiplied);
  out.fill(Qt::transparent);
  QPainter p(&out);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  QPainterPath path;
  path.addRoundedRect(QRectF(0, 0, w, h), r, r);
  // With antialiasing, the clip leaves the corners outside the rounded path on the transparent
  // fill.
  p.setClipPath(path);
  p.drawImage(QRectF(0, 0, w, h), uprightOf(image));
  p.end();
  return OrientedImage(out, OrientedImage::Up, 1.0);
}

OrientedImage UIImageCrop::returnImage(const OrientedImage& image, const QSizeF& withSize) {
  const QSize s(int(withSize.width()), int(withSize.height()));
  if (image.isNull() || s.isEmpty()) return {};
  QImage out(s, QImage::Format_ARGB32_Premultiplied);
  out.fill(Qt::transparent);
  QPainter p(&out);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  p.drawImage(QRectF(QPointF(0, 0), withSize), uprightOf(image));
  p.end();
  return OrientedImage(out, OrientedImage::Up, 1.0);
}

OrientedImage UIImageCrop::imageToFitSize(const OrientedImage& image, const QSizeF& size, int method) {
  if (image.isNull() || size.isEmpty()) return {};
  if (method < 0 || method > 3) method = 0;
  // Worked in single precision, halves rounded away from zero, on the upright picture.
  const QImage upright = uprightOf(image);
  const float sw = float(upright.width());
  const float sh = float(upright.height());
  const float tw = float(size.width());
  const float th = float(size.height());
  const bool crop = method != 3;
  const float sourceRatio = sw / sh;
  const float targetRatio = tw / th;
  // Crop methods scale so the picture covers the target, and method 3 scales so it fits inside it.
  const bool byWidth = crop ? sourceRatio <= targetRatio : sourceRatio > targetRatio;
  const float scaledW = byWidth ? tw : std::round(th * sourceRatio);
  // Take a 400×300 source and a 100×100 target. Cropping scales to 133×100, so f = 1/3 and method
  // 0 gives dx = round(16.5) = 17, which takes a 300×300 source square from x 51. Method 3 gives
  // 100×75.
  const float scaledH = byWidth ? std::round(tw / sourceRatio) : th;

  QRectF source(0, 0, sw, sh);
  QSizeF output(scaledW, scaledH);
  if (crop) {
    const float f = scaledH / sh;
    float dx = 0, dy = 0;
    switch (method) {
      case 0:
        dx = std::round((scaledW - tw) / 2);
        dy = std::round((scaledH - th) / 2);
        break;
      case 1:
        dy = byWidth ? 0 : std::round((scaledH - th) / 2);
        break;
      default:
        // Method 2 takes the whole overflow as offset, keeping the bottom when it overflows
        // vertically and the right when horizontally.
        dx = byWidth ? std::round((scaledW - tw) / 2) : std::round(scaledW - tw);
        dy = byWidth ? std::round(scaledH - th) : std::round((scaledH - th) / 2);
        break;
    }
    source = QRectF(dx / f, dy / f, tw / f, th / f);
    output = QSizeF(tw, th);
  }
  const qreal scale = screenScale();
  // The bitmap is the point size times the screen scale, with that ratio set: 100×100 at scale 2
  // becomes 200×200 pixels.
  QImage out(qRound(output.width() * scale), qRound(output.height() * scale), QImage::Format_ARGB32_Premultiplied);
  out.fill(Qt::transparent);
  out.setDevicePixelRatio(scale);
  QPainter p(&out);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  p.drawImage(QRectF(QPointF(0, 0), output), upright, source);
  p.end();
  return OrientedImage(out, OrientedImage::Up, scale);
}
