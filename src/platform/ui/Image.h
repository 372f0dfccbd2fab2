#pragma once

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
};

}  // namespace platform
