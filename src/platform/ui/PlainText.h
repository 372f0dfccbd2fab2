#pragma once

#include <QString>

class QLabel;
class QWidget;

namespace platform {

// Text from outside the app (server replies, device names, settings, stored catalogue rows) as
// labels show it: always plain, never guessed as HTML — nested tables cost exponential layout
// time and deep ones overflow the stack — and cut to what a phone screen can show, so a huge
// text cannot stall layout either. Every label that may show such text goes through here.
class PlainText {
public:
  // Longest text shown; longer ones end in "…".
  static constexpr int kMaxLength = 400;
  // Longest text shown where it wraps over as many lines as it needs and the page scrolls (a
  // scene's introduction): far beyond any real one, and laid out in a few tens of milliseconds.
  static constexpr int kMaxWrappedLength = 20000;

  static QString capped(const QString& text, int maxLength = kMaxLength);
  // A new label showing `text` plainly.
  static QLabel* label(const QString& text, QWidget* parent = nullptr);
  // Makes `label` plain (for good) and shows `text` in it.
  static void set(QLabel* label, const QString& text);
};

}  // namespace platform
