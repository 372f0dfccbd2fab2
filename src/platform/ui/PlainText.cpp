/*
 * Funnels outside text into labels as plain text cut to a length limit, so neither markup nor
 * sheer size reaches layout.
 */
#include "platform/ui/PlainText.h"

#include <QLabel>

namespace platform {

QString PlainText::capped(const QString& text, int maxLength) {
  if (text.size() <= maxLength) return text;
  // Leaves room for the ellipsis: a 401-character text under the default 400 keeps 399 characters
  // and ends at exactly 400.
  qsizetype cut = maxLength - 1;
  if (text.at(cut - 1).isHighSurrogate()) --cut;  // never half a character
  return text.left(cut) + QChar(0x2026);
}

QLabel* PlainText::label(const QString& text, QWidget* parent) {
  auto* l = new QLabel(parent);
  set(l, text);
  return l;
}

void PlainText::set(QLabel* label, const QString& text) {
  if (!label) return;
  label->setTextFormat(Qt::PlainText);
  label->setText(capped(text));
}

}  // namespace platform
