#pragma once

#include <QColor>

namespace platform {

// App-wide looks that the platform sets through appearance proxies.
class Appearance {
public:
  // Caret and selection colour of every text field; selected text takes a colour that reads on
  // the selection.
  static void setTextFieldTintColor(const QColor& color);
  static QColor textFieldTintColor();
};

}  // namespace platform
