#pragma once

#include <QList>
#include <QString>

class QLabel;

// Texts a careless or hostile server, device or settings file may hand the app, and the check
// that a label shows one as plain text. Rich-text layout of nested tables doubles per level
// (depth 20 never ends) and deep nesting overflows the stack; a huge text stalls any layout.
struct OutsideText {
  const char* what;
  QString text;
};
const QList<OutsideText>& hostileTexts();
QString nestedTables(int depth);

// Asserts `label` shows `text` plainly: plain format, the text as given (cut to the shown
// length), and the label's window renders within a generous bound.
void expectShownPlainly(const QLabel* label, const QString& text);
// The same for the views that wrap a text over as many lines as it needs and scroll it: the
// whole text, unless it is longer than any real one (then cut to the wrapped length).
void expectShownWrapped(const QLabel* label, const QString& text);
// The same for a label that shows as much of a text as its room holds: the whole text, or a
// beginning of it ended by "…".
void expectShownFitted(const QLabel* label, const QString& text);
