/*
 * Holds the shared hostile texts and the checks that a label shows a text as plain text, capped as
 * platform::PlainText caps it, and renders in bounded time. Each check asserts the plain format
 * first, then compares the shown text, then times a size hint and a grab of the label's whole
 * window.
 */
#include "support/OutsideText.h"

#include "platform/ui/PlainText.h"

#include <QElapsedTimer>
#include <QLabel>

#include <gtest/gtest.h>

QString nestedTables(int depth) {
  // For example, nestedTables(2) gives
  // <table><tr><td><table><tr><td>x</td></tr></table></td></tr></table>.
  return QString("<table><tr><td>").repeated(depth) + "x" + QString("</td></tr></table>").repeated(depth);
}

const QList<OutsideText>& hostileTexts() {
  // Built once and kept for the process. The plain-text entry repeats its piece 3·1024·1024/10 =
  // 314572 times (integer division).
  static const QList<OutsideText> texts = {
      {"tables nested 20 deep", nestedTables(20)},
      {"tables nested 3000 deep", nestedTables(3000)},
      {"3 MB of plain text", QString("光源 light ").repeated(3 * 1024 * 1024 / 10)},
      {"a picture", R"(<img src="file:///etc/passwd" width="4000" height="4000">)"},
      {"a link", R"(<a href="http://evil.example/">点这里</a> <b>bold</b>)"},
  };
  return texts;
}

namespace {
void expectRenderedInTime(const QLabel* label) {
  QElapsedTimer clock;
  clock.start();
  // sizeHint forces the layout and grab forces the painting; these are the two steps that stall on
  // rich or huge text.
  label->sizeHint();
  label->window()->grab();
  EXPECT_LT(clock.elapsed(), 10000) << "rendering took " << clock.elapsed() << " ms";
}
}  // namespace

void expectShownPlainly(const QLabel* label, const QString& text) {
  ASSERT_NE(label, nullptr);
  // Checked before anything lays the text out: as rich text it would never finish.
  ASSERT_EQ(label->textFormat(), Qt::PlainText) << label->objectName().toStdString();
  // The label must show exactly the capped text, and that cap must keep it within kMaxLength.
  EXPECT_EQ(label->text(), platform::PlainText::capped(text));
  EXPECT_LE(label->text().size(), platform::PlainText::kMaxLength);
  expectRenderedInTime(label);
}

void expectShownWrapped(const QLabel* label, const QString& text) {
  ASSERT_NE(label, nullptr);
  ASSERT_EQ(label->textFormat(), Qt::PlainText) << label->objectName().toStdString();
  const QString shown = platform::PlainText::capped(text, platform::PlainText::kMaxWrappedLength);
  EXPECT_TRUE(label->text() == shown) << label->objectName().toStdString() << " shows " << label->text().size()
                                      << " of " << text.size() << " characters";
  // A text that fits within the wrapped length must appear whole, not cut.
  if (text.size() <= platform::PlainText::kMaxWrappedLength) EXPECT_TRUE(label->text() == text);
  expectRenderedInTime(label);
}

void expectShownFitted(const QLabel* label, const QString& text) {
  ASSERT_NE(label, nullptr);
  ASSERT_EQ(label->textFormat(), Qt::PlainText) << label->objectName().toStdString();
  const QString shown = label->text();
  // A fitted label may show the whole text. Otherwise it must show a prefix plus one ellipsis
  // character, which chopped(1) strips: text "abcdef" shown as "abc…" gives "abc", which begins
  // the text.
  if (shown != text) {
    EXPECT_TRUE(shown.endsWith(QStringLiteral("…"))) << label->objectName().toStdString();
    EXPECT_TRUE(text.startsWith(shown.chopped(1))) << label->objectName().toStdString() << " shows " << shown.size()
                                                   << " characters that do not begin the text";
  }
  expectRenderedInTime(label);
}
