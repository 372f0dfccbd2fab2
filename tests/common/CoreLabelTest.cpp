#include "common/CoreLabel.h"
#include "support/AppTestFixture.h"

#include <QFontMetricsF>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextFragment>
#include <QTextImageFormat>

namespace {

// Each character of the shown text, with "[img]" for an inline picture.
QStringList shown(CoreLabel& label) {
  QStringList out;
  for (QTextBlock b = label.attrStringM()->begin(); b.isValid(); b = b.next()) {
    for (auto it = b.begin(); !it.atEnd(); ++it) {
      const QTextFragment f = it.fragment();
      if (f.charFormat().isImageFormat()) {
        for (int i = 0; i < f.length(); ++i) out << "[img]";
      } else {
        for (const QChar c : f.text()) out << QString(c);
      }
    }
  }
  return out;
}

QTextCharFormat formatAt(CoreLabel& label, int position) {
  QTextCursor c(label.attrStringM());
  c.setPosition(position + 1);
  return c.charFormat();
}

class CoreLabelTest : public AppTestFixture {};

}  // namespace

TEST_F(CoreLabelTest, PicturesGoWhereTheirLocationsPointedInTheTextAsSet) {
  CoreLabel label;
  label.setText("abcdefg");
  QImage picture(8, 8, QImage::Format_ARGB32);
  picture.fill(Qt::red);
  label.addImage(picture, QSizeF(10, 10), QPointF(0, -2), 5);
  label.addImage(picture, QSizeF(10, 10), QPointF(0, -2), 2);
  EXPECT_EQ(shown(label).join(""), "abcdefg");  // nothing shown before the update
  label.updateLabelStyle();
  settle();
  EXPECT_EQ(shown(label).join(""), "ab[img]cde[img]fg");
  // Setting the text drops applied pictures; pending ones stay pending.
  label.setText("xyz");
  EXPECT_EQ(shown(label).join(""), "xyz");
  EXPECT_EQ(label.attatchmentsM().size(), 2);
}

TEST_F(CoreLabelTest, AZeroSizedPictureIsASquareOfTheLineHeight) {
  CoreLabel label;
  label.addImage(QImage(4, 4, QImage::Format_ARGB32), QSizeF(0, 0), QPointF(), 0);
  const double line = QFontMetricsF(label.font()).lineSpacing();
  EXPECT_EQ(label.attatchmentsM().first().attrString.bounds.size(), QSizeF(line, line));
}

TEST_F(CoreLabelTest, AttributesApplyInOrderAfterTheTurnAndSetTextDropsThem) {
  CoreLabel label;
  label.setText("abcdef");
  label.addAttr(CoreLabel::KindColor, QColor(Qt::red), 1, 2);
  label.addAttr(CoreLabel::KindUnderLine, QColor(Qt::blue), 0, 3);
  label.addAttr(CoreLabel::KindDeleteLine, QColor(Qt::green), 4, 100);  // cut to the text
  label.addAttr(6, QColor(Qt::red), 0, 6);  // no such kind: nothing
  EXPECT_FALSE(formatAt(label, 1).foreground().color() == QColor(Qt::red));  // queued
  settle();
  EXPECT_EQ(formatAt(label, 1).foreground().color(), QColor(Qt::red));
  EXPECT_NE(formatAt(label, 0).foreground().color(), QColor(Qt::red));
  EXPECT_EQ(formatAt(label, 2).underlineStyle(), QTextCharFormat::SingleUnderline);
  EXPECT_EQ(formatAt(label, 2).underlineColor(), QColor(Qt::blue));
  EXPECT_NE(formatAt(label, 3).underlineStyle(), QTextCharFormat::SingleUnderline);
  EXPECT_TRUE(formatAt(label, 5).fontStrikeOut());
  label.setText("abcdef");
  for (int i = 0; i < 6; ++i) EXPECT_FALSE(formatAt(label, i).fontStrikeOut());
}

TEST_F(CoreLabelTest, TheTextBlockSitsAtTheTopTheMiddleOrTheBottom) {
  CoreLabel label;
  label.resize(200, 100);
  label.setText("line");
  const double textHeight = label.attrStringM()->size().height();
  const QRectF bounds(0, 0, 200, 2 * textHeight);
  const QList<std::pair<int, double>> cases = {{0, 0}, {1, 0.5 * textHeight}, {7, 0.5 * textHeight}, {2, textHeight}};
  for (const auto& [alignment, y] : cases) {
    label.setCl_verticalAlignment(alignment);
    EXPECT_DOUBLE_EQ(label.textRectForBounds(bounds).y(), y) << alignment;
    EXPECT_DOUBLE_EQ(label.textRectForBounds(bounds).height(), textHeight);
  }
}

TEST_F(CoreLabelTest, TheParagraphStyleReachesTheTextOnlyThroughAnUpdate) {
  CoreLabel label;
  label.resize(60, 200);
  label.setText("一二三四五六七八九十一二三四五六七八九十");
  const double plain = label.attrStringM()->size().height();
  label.setCl_lineSpacing(10);
  EXPECT_EQ(label.attrStringM()->size().height(), plain);
  label.updateLabelStyle();
  settle();
  EXPECT_GT(label.attrStringM()->size().height(), plain);
  EXPECT_EQ(label.style().lineHeight(), 10);
}
