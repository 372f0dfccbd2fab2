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
  // The fields' own text colour is often the tint itself (white on the dark forms).
  pal.setColor(QPalette::HighlightedText, qGray(color.rgb()) >= 128 ? QColor(16, 32, 48) : QColor(Qt::white));
  QApplication::setPalette(pal, "QLineEdit");
}

QColor Appearance::textFieldTintColor() { return g_tint; }

}  // namespace platform
