#include "platform/ui/Appearance.h"

#include <QApplication>
#include <QPalette>

namespace platform {

namespace {
QColor g_tint;
}

void Appearance::setTextFieldTintColor(const QColor& color) {
  g_tint = color;
  QPalette pal = QApplication::palette("QLineEdit");
  pal.setColor(QPalette::Text, color);
  pal.setColor(QPalette::Highlight, color);
  QApplication::setPalette(pal, "QLineEdit");
}

QColor Appearance::textFieldTintColor() { return g_tint; }

}  // namespace platform
