/*
 * Tests CoreLabel, a QLabel whose text lives in a QTextDocument reached through attrStringM(),
 * covering inline pictures, per-range colour, underline and strike-through, vertical alignment,
 * line spacing and obliqueness. Attributes and pictures are queued and reach the document only
 * after settle() or updateLabelStyle(), and setText replaces the document's content, dropping what
 * was applied. The helpers read results back either from the document's fragments and character
 * formats or from pixels painted on white, so both the text model and the drawing are checked.
 */
#include "common/CoreLabel.h"
#include "support/AppTestFixture.h"

#include <QFontMetricsF>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextFragment>
#include <QTextImageFormat>
#include <QTextLayout>

#include <functional>

namespace {

// Each character of the shown text, with "[img]" for an inline picture.
QStringList shown(CoreLabel& label) {
  QStringList out;
  for (QTextBlock b = label.attrStringM()->begin(); b.isValid(); b = b.next()) {
    for (auto it = b.begin(); !it.atEnd(); ++it) {
      const QTextFragment f = it.fragment();
      if (f.charFormat().isImageFormat()) {
        // Each inline picture takes one character of the document, so an image fragment adds one
        // "[img]" per character it spans.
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
  // A cursor's char format is that of the character before its position, so position + 1 reads the
  // character at position.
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
  // Location 5 is added before location 2; the result below shows each lands at its index in the
  // text as set, the later insertion not shifting the earlier one.
  label.addImage(picture, QSizeF(10, 10), QPointF(0, -2), 5);
  label.addImage(picture, QSizeF(10, 10), QPointF(0, -2), 2);
  EXPECT_EQ(shown(label).join(""), "abcdefg");  // nothing shown before the update
  label.updateLabelStyle();
  settle();
  EXPECT_EQ(shown(label).join(""), "ab[img]cde[img]fg");
  // Setting the text drops applied pictures; pending ones stay pending.
  label.setText("xyz");
  EXPECT_EQ(shown(label).join(""), "xyz");
  // Both pictures stay in attatchmentsM after setText, though the document no longer shows them.
  EXPECT_EQ(label.attatchmentsM().size(), 2);
}

TEST_F(CoreLabelTest, AZeroSizedPictureIsASquareOfTheLineHeight) {
  CoreLabel label;
  label.addImage(QImage(4, 4, QImage::Format_ARGB32), QSizeF(0, 0), QPointF(), 0);
  const double line = QFontMetricsF(label.font()).lineSpacing();
  // A zero size is replaced by a square whose side is the font's line spacing.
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
  // settle() lets the queued attributes run in the order they were added.
  settle();
  EXPECT_EQ(formatAt(label, 1).foreground().color(), QColor(Qt::red));
  EXPECT_NE(formatAt(label, 0).foreground().color(), QColor(Qt::red));
  EXPECT_EQ(formatAt(label, 2).underlineStyle(), QTextCharFormat::SingleUnderline);
  EXPECT_EQ(formatAt(label, 2).underlineColor(), QColor(Qt::blue));
  // Underlined at 2 but not at 3: the range (0, 3) covers the three characters from 0.
  EXPECT_NE(formatAt(label, 3).underlineStyle(), QTextCharFormat::SingleUnderline);
  EXPECT_TRUE(formatAt(label, 5).fontStrikeOut());
  // Even the same text replaces the applied formats, so the strike-through is gone from every
  // character.
  label.setText("abcdef");
  for (int i = 0; i < 6; ++i) EXPECT_FALSE(formatAt(label, i).fontStrikeOut());
}

TEST_F(CoreLabelTest, TheTextBlockSitsAtTheTopTheMiddleOrTheBottom) {
  CoreLabel label;
  label.resize(200, 100);
  label.setText("line");
  const double textHeight = label.attrStringM()->size().height();
  const QRectF bounds(0, 0, 200, 2 * textHeight);
  // The bounds are twice the text height, so the spare space is textHeight: alignment 0 puts y at
  // 0, 1 and the unknown 7 centre it at half of textHeight, and 2 puts it at the bottom.
  const QList<std::pair<int, double>> cases = {{0, 0}, {1, 0.5 * textHeight}, {7, 0.5 * textHeight}, {2, textHeight}};
  for (const auto& [alignment, y] : cases) {
    label.setCl_verticalAlignment(alignment);
    EXPECT_DOUBLE_EQ(label.textRectForBounds(bounds).y(), y) << alignment;
    // The alignment moves the rectangle but leaves its height as the text's.
    EXPECT_DOUBLE_EQ(label.textRectForBounds(bounds).height(), textHeight);
  }
}

TEST_F(CoreLabelTest, TheParagraphStyleReachesTheTextOnlyThroughAnUpdate) {
  CoreLabel label;
  label.resize(60, 200);
  // Twenty ideographs in a 60-pixel-wide label wrap onto several lines, so spacing between lines
  // shows in the document's height.
  label.setText("一二三四五六七八九十一二三四五六七八九十");
  const double plain = label.attrStringM()->size().height();
  label.setCl_lineSpacing(10);
  // The spacing alone leaves the layout as it was; the height grows only after updateLabelStyle
  // and settle().
  EXPECT_EQ(label.attrStringM()->size().height(), plain);
  label.updateLabelStyle();
  settle();
  EXPECT_GT(label.attrStringM()->size().height(), plain);
  EXPECT_EQ(label.cl_lineSpacing(), 10);
}

// Lines are no higher than the font's size when the style was made; the spacing comes on top.
TEST_F(CoreLabelTest, LinesAreAsHighAsTheFontSizePlusTheSpacing) {
  for (const double spacing : {0.0, 10.0}) {
    SCOPED_TRACE(spacing);
    CoreLabel label;
    QFont f = label.font();
    f.setPixelSize(20);
    label.QLabel::setFont(f);
    label.resize(70, 400);
    label.setText("一二三四五六七八九十一二三");
    label.setCl_lineSpacing(spacing);
    label.updateLabelStyle();
    settle();
    // size() makes the document lay itself out, so the lines read below have positions.
    label.attrStringM()->size();  // laid out
    const QTextLayout* layout = label.attrStringM()->begin().layout();
    ASSERT_GE(layout->lineCount(), 3);
    // With a 20-pixel font the line pitch is 20 at zero spacing and 30 at spacing 10.
    EXPECT_DOUBLE_EQ(layout->lineAt(1).y() - layout->lineAt(0).y(), 20 + spacing);
    EXPECT_DOUBLE_EQ(layout->lineAt(2).y() - layout->lineAt(1).y(), 20 + spacing);
  }
}

namespace {
// The painted label on white.
QImage paint(CoreLabel& label) {
  QImage image(label.size(), QImage::Format_RGB32);
  image.fill(Qt::white);
  // render() paints the label at its current size over the white fill, so pixels it leaves alone
  // stay white.
  label.render(&image);
  return image;
}
// The box of the pixels that `match` accepts; null when none does.
QRect boxOf(const QImage& image, const std::function<bool(QColor)>& match) {
  QRect box;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (match(image.pixelColor(x, y))) box |= QRect(x, y, 1, 1);
  return box;
}
// Loose thresholds absorb the antialiased shades at the edges of glyphs and pictures.
bool reddish(QColor c) { return c.red() > 200 && c.green() < 60 && c.blue() < 60; }
bool greenish(QColor c) { return c.green() > 150 && c.red() < 80 && c.blue() < 80; }
bool dark(QColor c) { return qGray(c.rgb()) < 100; }
}  // namespace

// A picture's offset moves where it is drawn: x to the right, y upwards from the baseline.
TEST_F(CoreLabelTest, APicturesOffsetMovesItWhereItIsPainted) {
  QImage picture(10, 10, QImage::Format_ARGB32);
  picture.fill(Qt::red);
  auto paintedAt = [&picture](QPointF offset) {
    CoreLabel label;
    label.resize(120, 60);
    label.setText("ab cd");
    label.addImage(picture, QSizeF(10, 10), offset, 2);
    label.updateLabelStyle();
    settle();
    return boxOf(paint(label), reddish);
  };
  // The unshifted position is the reference; each case checks only the move from it.
  const QRect still = paintedAt(QPointF(0, 0));
  ASSERT_FALSE(still.isNull());
  const struct {
    QPointF offset;
    QPoint moved;
  } cases[] = {{{0, -4}, {0, 4}}, {{0, 3}, {0, -3}}, {{6, 0}, {6, 0}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(QString("%1,%2").arg(c.offset.x()).arg(c.offset.y()).toStdString());
    const QRect box = paintedAt(c.offset);
    // The offset must move the picture without resizing it.
    EXPECT_EQ(box.size(), still.size());
    EXPECT_EQ(box.topLeft() - still.topLeft(), c.moved);
  }
}

// The strike-through is drawn in its own colour, across the struck characters only.
TEST_F(CoreLabelTest, AStrikeThroughHasItsOwnColour) {
  CoreLabel label;
  label.resize(200, 40);
  QPalette black = label.palette();
  black.setColor(QPalette::WindowText, Qt::black);
  label.setPalette(black);
  label.setText("HHHH HHHH");
  // Strikes characters 0 to 3, the first HHHH, in green while the text stays black.
  label.setDeleteLineWithColor(QColor(0, 200, 0), 0, 4);
  settle();
  const QImage image = paint(label);
  const QRect text = boxOf(image, dark);
  const QRect line = boxOf(image, greenish);
  ASSERT_FALSE(line.isNull());
  // At most three pixels tall and strictly inside the glyphs' vertical extent, so it runs through
  // the letters rather than under or over them.
  EXPECT_LE(line.height(), 3);
  EXPECT_GT(line.top(), text.top());
  EXPECT_LT(line.bottom(), text.bottom());
  // The two words are the same width, so a line ending left of the text's centre covers only the
  // first word.
  EXPECT_LT(line.right(), text.center().x());  // the first word only
}

// Obliqueness leans the glyphs: their tops move right of their feet by the factor times the
// height; upright text does not lean.
TEST_F(CoreLabelTest, ObliquenessLeansTheGlyphsByItsFactor) {
  auto lean = [](double k) {
    CoreLabel label;
    QFont f = label.font();
    f.setPixelSize(40);
    label.QLabel::setFont(f);
    label.resize(200, 60);
    QPalette black = label.palette();
    black.setColor(QPalette::WindowText, Qt::black);
    label.setPalette(black);
    label.setText("I");
    // The range 0, 1 covers the single character; k 0 skips the call to get the upright reference.
    if (k != 0) label.setObliqueness(k, 0, 1);
    settle();
    const QImage image = paint(label);
    const QRect box = boxOf(image, dark);
    auto leftmost = [&image](int y) {
      for (int x = 0; x < image.width(); ++x)
        if (dark(image.pixelColor(x, y))) return x;
      return -1;
    };
    // Compares the leftmost dark pixel two rows inside the top and the bottom of the glyph box;
    // the lean is measured over box.height() - 4 rows.
    return std::pair<double, int>(double(leftmost(box.top() + 2) - leftmost(box.bottom() - 2)), box.height() - 4);
  };
  EXPECT_NEAR(lean(0).first, 0, 1);
  const auto [shift, height] = lean(0.3);
  // The top should sit 0.3 times that height to the right of the foot, for example 9 pixels over
  // 30 rows, within 2.5 pixels for antialiasing.
  EXPECT_NEAR(shift, 0.3 * height, 2.5);
}
