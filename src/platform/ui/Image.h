#pragma once

#include <QColor>
#include <QMargins>
#include <QPixmap>
#include <QRect>
#include <QString>
#include <QStringList>

namespace platform {

// Pictures named by the app ("nav_back", "home_nav_bg", ...) from the compiled-in resources.
// A missing name gives a null pixmap (and one log line), never a crash. Artwork of a bar's size
// or larger is kept decoded in the app's cache folder, so a later start reads it back.
class Image {
public:
  static QPixmap named(const QString& name);
  static bool exists(const QString& name);
  static QString resourcePath(const QString& name);  // empty when missing
  // `art` stretched to `size` points with its edges (`caps`, in the art's pixels) kept whole;
  // null for a null picture or an empty size.
  static QPixmap resizable(const QPixmap& art, const QSize& size, const QMargins& caps);

  // A large picture (a resource name or a file path) decoded no larger than it is drawn: just
  // enough pixels to cover `points` at the screen's pixel ratio, keeping its aspect. Kept in the
  // picture cache and, decoded, in the app's cache folder, so a later start reads it back
  // without decoding. Null when nothing can be read.
  static QPixmap screenSized(const QString& nameOrPath, const QSize& points);
  // The same, cut to the part of the picture that is not fully transparent (a scene's side
  // pieces fill a tenth of their frame): `area` is where that part lies in the whole picture of
  // `size` pixels. The pixmap is null for a picture that is transparent throughout.
  struct Trimmed {
    QPixmap pixmap;
    QRect area;
    QSize size;
  };
  static Trimmed screenSizedTrimmed(const QString& nameOrPath, const QSize& points);
  // Reads pictures an earlier start decoded (as screenSized or screenSizedTrimmed, per
  // `trimmed`) back from the cache folder on a worker thread, so the screen that shows them
  // finds them read; pictures not decoded before are left to that screen. What no screen has
  // taken stays held until dropPrefetched().
  static void prefetchScreenSized(const QStringList& namesOrPaths, const QSize& points, bool trimmed);
  static void dropPrefetched();
  // The mark shown where a picture cannot be read: a framed landscape with a crack through it,
  // light grey on `background`, `size` points at the screen's pixel ratio.
  static QPixmap brokenPicture(const QSize& size, const QColor& background = Qt::transparent);

  // Pixels per point of the screen the app shows on.
  static qreal screenPixelRatio();
  // Bytes one full-screen picture takes at the screen's pixel ratio.
  static qint64 screenPictureBytes(const QSize& points);

  // The first picture read in a process first lists the image format plugins installed (to let
  // one read the format before Qt's own reader); a launch has a worker thread list them while
  // the launch screen is up. Once per process.
  static void prepareReadersInBackground();
};

}  // namespace platform
