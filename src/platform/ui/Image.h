#pragma once

#include <QMargins>
#include <QPixmap>
#include <QString>

namespace platform {

// Pictures named by the app ("nav_back", "home_nav_bg", ...) from the compiled-in resources.
// A missing name gives a null pixmap (and one log line), never a crash.
class Image {
public:
  static QPixmap named(const QString& name);
  static bool exists(const QString& name);
  static QString resourcePath(const QString& name);  // empty when missing
  // `art` stretched to `size` points with its edges (`caps`, in the art's pixels) kept whole;
  // null for a null picture or an empty size.
  static QPixmap resizable(const QPixmap& art, const QSize& size, const QMargins& caps);
};

}  // namespace platform
