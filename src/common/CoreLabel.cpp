/*
 * A label that lays its text out in its own QTextDocument, so ranges can get colours, fonts,
 * kerning, slant, coloured underlines and strike-throughs, and pictures can be placed in the text.
 * Every attribute setter funnels into addAttrWithName, which builds a character format and posts
 * applyFormat to the scheduler; ranges are therefore cut against the document as it is when the
 * post runs. Paragraph settings collect in a lazily made block format that updateLabelStyle merges
 * over the whole text, also inserting the pictures recorded by addImage. Effects Qt cannot draw
 * are kept as user properties, and paintEvent draws them over a copy of the document with those
 * parts hidden. updateLabelStyle does nothing until setText has been called.
 */
#include "common/CoreLabel.h"

#include "platform/foundation/Scheduler.h"

#include <QAbstractTextDocumentLayout>
#include <QGlyphRun>
#include <QTextBlock>
#include <QTextLayout>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextCursor>
#include <QUrl>

#include <algorithm>
#include <memory>

using platform::Scheduler;

namespace {
// What Qt's text formats have no field for, kept as properties of the characters.
constexpr int kObliqueness = QTextFormat::UserProperty + 1;    // double: shear of the glyphs
constexpr int kStrikeColour = QTextFormat::UserProperty + 2;   // QColor of the strike-through
// A non-null offset marks a picture paintEvent places itself; a zero offset leaves the picture to
// Qt's own drawing.
constexpr int kPictureOffset = QTextFormat::UserProperty + 3;  // QPointF: picture moved by
// Registered in the paint copy with an empty image, so hidden pictures keep their space in the
// layout but draw nothing.
const QString kNoPicture = QStringLiteral("corelabel-no-picture");

// Every fragment of the document.
template <typename F>
void forEachFragment(const QTextDocument& doc, F f) {
  // Fragments are runs of text sharing one format, visited block by block in document order.
  for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
    for (auto it = b.begin(); !it.atEnd(); ++it) f(it.fragment());
}
}  // namespace

CoreLabel::CoreLabel(QWidget* parent) : QLabel(parent) {
  // No margin, so the document's layout origin is the text rect's top-left that paintEvent
  // translates to.
  m_doc.setDocumentMargin(0);
  m_doc.setUndoRedoEnabled(false);
  coreLabelPrepare();
}

void CoreLabel::coreLabelPrepare() {
  // 0 is top and 2 is bottom in textRectForBounds; 1 or any other value centres the text.
  m_verticalAlignment = 1;
  setTextFormat(Qt::PlainText);
  setWordWrap(true);  // any number of lines
}

void CoreLabel::setText(const QString& text) {
  // A null text shows as the empty one.
  m_plain = text.isNull() ? QString("") : text;
  m_hasText = true;
  QLabel::setText(m_plain);
  m_doc.setDefaultFont(font());
  m_doc.setPlainText(m_plain);
  display();
}

QString CoreLabel::text() const { return m_plain; }

void CoreLabel::display() {
  m_doc.setDefaultFont(font());
  // Wrapping at the widget's width keeps the layout, the size hint and the painted text in
  // agreement.
  m_doc.setTextWidth(width());
  updateGeometry();
  update();
}

void CoreLabel::setCl_verticalAlignment(int alignment) {
  m_verticalAlignment = alignment;
  // The repaint is posted rather than run at once, with the label as the post's context.
  Scheduler::instance().post([this] { update(); }, this);
}

void CoreLabel::setCl_firstLineHeadIndent(double v) {
  m_firstLineHeadIndent = v;
  // Like the other paragraph setters, this only changes the stored format; the text shows it after
  // updateLabelStyle merges it.
  style().setTextIndent(v);
}

void CoreLabel::setCl_lineSpacing(double v) {
  m_lineSpacing = v;
  // style() is evaluated before the argument, so m_maximumLineHeight is set by then. For example,
  // a 16 px font with spacing 4 gives fixed 20 px lines.
  style().setLineHeight(m_maximumLineHeight + v, QTextBlockFormat::FixedHeight);
}

void CoreLabel::setCl_paragraphSpacing(double v) {
  m_paragraphSpacing = v;
  style().setBottomMargin(v);
}

QTextBlockFormat& CoreLabel::style() {
  if (!m_style) {
    // Lines are no higher than the font's size at this moment; the spacing comes on top.
    const QFont f0 = font();
    // Pixel size when the font was set in pixels, otherwise point size. It is taken once, so a
    // later font change does not change the line height.
    m_maximumLineHeight = f0.pixelSize() > 0 ? f0.pixelSize() : f0.pointSizeF();
    QTextBlockFormat f;
    f.setLineHeight(m_maximumLineHeight + m_lineSpacing, QTextBlockFormat::FixedHeight);
    f.setBottomMargin(0);
    f.setTextIndent(0);
    m_style = f;
  }
  return *m_style;
}

void CoreLabel::updateLabelStyle() {
  if (!m_hasText) return;
  Scheduler::instance().post([this] {
    QTextCursor all(&m_doc);
    all.select(QTextCursor::Document);
    all.mergeBlockFormat(style());
    // Each picture goes where its location pointed in the text as set: the ones before it
    // have moved it on by one character each.
    const QList<CoreLabelModel> sorted = CoreLabelModel::sortLabelModels(m_attachments);
    for (int i = 0; i < sorted.size(); ++i) {
      const CoreLabelModel& model = sorted.at(i);
      // Each inserted picture adds one character, so the i-th picture shifts by i. For pictures at
      // 2 and 5 taken in that order, the second goes to 6. Positions are clamped to the last
      // character, so an index past the end lands at the end.
      const qsizetype at = std::clamp<qsizetype>(model.index + i, 0, m_doc.characterCount() - 1);
      // The name is unique per label and picture, so running this again replaces the same
      // resources instead of adding new names.
      const QString name = QString("corelabel-image-%1-%2").arg(quintptr(this)).arg(i);
      m_doc.addResource(QTextDocument::ImageResource, QUrl(name), model.attrString.image);
      QTextImageFormat image;
      image.setName(name);
      image.setWidth(model.attrString.bounds.width());
      image.setHeight(model.attrString.bounds.height());
      // Stored so paintEvent can tell a moved picture from a plain one and shift it.
      image.setProperty(kPictureOffset, model.attrString.bounds.topLeft());
      QTextCursor cursor(&m_doc);
      cursor.setPosition(int(at));
      cursor.insertImage(image);
    }
    display();
  }, this);
}

void CoreLabel::applyFormat(const QTextCharFormat& format, qsizetype location, qsizetype length) {
  Scheduler::instance().post([this, format, location, length] {
    // Ranges reaching outside the text are cut to it.
    const qsizetype end = m_doc.characterCount() - 1;
    const qsizetype from = std::clamp<qsizetype>(location, 0, end);
    // characterCount includes the final paragraph separator. With "abc", end is 3: location 1 and
    // length 10 cover 1 to 3 ("bc"), and location -2 with length 3 covers 0 to 1 ("a").
    const qsizetype to = std::clamp<qsizetype>(location + std::max<qsizetype>(0, length), from, end);
    if (to > from) {
      QTextCursor cursor(&m_doc);
      cursor.setPosition(int(from));
      cursor.setPosition(int(to), QTextCursor::KeepAnchor);
      cursor.mergeCharFormat(format);
    }
    display();
  }, this);
}

void CoreLabel::addAttrWithName(Attribute name, const QVariant& value, qsizetype location, qsizetype length) {
  QTextCharFormat f;
  switch (name) {
    case ForegroundColor:
      f.setForeground(value.value<QColor>());
      break;
    case Font:
      f.setFont(value.value<QFont>(), QTextCharFormat::FontPropertiesAll);
      break;
    case Obliqueness:
      f.setProperty(kObliqueness, value.toDouble());
      break;
    case Kern:
      f.setFontLetterSpacingType(QFont::AbsoluteSpacing);
      f.setFontLetterSpacing(value.toDouble());
      break;
    case StrikethroughStyle:
      f.setFontStrikeOut(value.toBool());
      break;
    case StrikethroughColor:
      f.setProperty(kStrikeColour, value.value<QColor>());
      break;
    case UnderlineStyle:
      // Any non-zero value gives a single underline; there is no other underline style.
      f.setUnderlineStyle(value.toInt() ? QTextCharFormat::SingleUnderline : QTextCharFormat::NoUnderline);
      break;
    case UnderlineColor:
      f.setUnderlineColor(value.value<QColor>());
      break;
  }
  applyFormat(f, location, length);
}

void CoreLabel::setColor(const QColor& color, qsizetype location, qsizetype length) {
  addAttrWithName(ForegroundColor, color, location, length);
}

void CoreLabel::setFont(const QFont& font, qsizetype location, qsizetype length) {
  addAttrWithName(Font, font, location, length);
}

void CoreLabel::setObliqueness(double obliqueness, qsizetype location, qsizetype length) {
  addAttrWithName(Obliqueness, obliqueness, location, length);
}

void CoreLabel::setKern(double kern, qsizetype location, qsizetype length) { addAttrWithName(Kern, kern, location, length); }

void CoreLabel::setUnderLineWithColor(const QColor& color, qsizetype location, qsizetype length) {
  addAttrWithName(UnderlineStyle, 1, location, length);
  addAttrWithName(UnderlineColor, color, location, length);
}

void CoreLabel::setDeleteLineWithColor(const QColor& color, qsizetype location, qsizetype length) {
  addAttrWithName(StrikethroughStyle, true, location, length);
  addAttrWithName(StrikethroughColor, color, location, length);
}

void CoreLabel::addAttr(int kind, const QVariant& value, qsizetype location, qsizetype length) {
  switch (kind) {
    case KindColor: setColor(value.value<QColor>(), location, length); break;
    case KindFont: setFont(value.value<QFont>(), location, length); break;
    case KindObliqueness: setObliqueness(value.toDouble(), location, length); break;
    case KindKern: setKern(value.toDouble(), location, length); break;
    case KindDeleteLine: setDeleteLineWithColor(value.value<QColor>(), location, length); break;
    case KindUnderLine: setUnderLineWithColor(value.value<QColor>(), location, length); break;
    default: break;
  }
}

// Only recorded here; the picture enters the text on the next updateLabelStyle.
void CoreLabel::addImage(const QImage& image, const QSizeF& size, const QPointF& offset, qsizetype location) {
  QSizeF s = size;
  // QSizeF::isNull needs both sides zero. A font with 17 px line spacing then gives a 17×17
  // picture.
  if (s.isNull()) {
    const double line = QFontMetricsF(font()).lineSpacing();
    s = QSizeF(line, line);
  }
  m_attachments.append(CoreLabelModel::labelModelWithAttachment({image, QRectF(offset, s)}, location));
}

QRectF CoreLabel::textRectForBounds(const QRectF& bounds) const {
  const_cast<QTextDocument&>(m_doc).setTextWidth(bounds.width());
  const QSizeF text = m_doc.size();
  // Centred by default. For example, bounds 100 high with text 40 high start at y 30; with
  // alignment 0 they start at 0, with 2 at 60.
  double y = bounds.y() + (bounds.height() - text.height()) * 0.5;
  if (m_verticalAlignment == 0) y = bounds.y();
  if (m_verticalAlignment == 2) y = bounds.y() + bounds.height() - text.height();
  // The width is capped at the bounds, so a document laid out wider is never reported wider than
  // the label.
  return QRectF(bounds.x(), y, std::min(text.width(), bounds.width()), text.height());
}

QSize CoreLabel::sizeHint() const {
  // Measured at the document's current text width, which display() and resizeEvent keep at the
  // widget's width.
  return m_doc.size().toSize();
}

int CoreLabel::heightForWidth(int width) const {
  // The shared document is laid out at the asked width only to measure, then put back to the
  // widget's width so painting is unaffected.
  const_cast<QTextDocument&>(m_doc).setTextWidth(width);
  const int h = int(std::ceil(m_doc.size().height()));
  const_cast<QTextDocument&>(m_doc).setTextWidth(this->width());
  return h;
}

void CoreLabel::resizeEvent(QResizeEvent* event) {
  QLabel::resizeEvent(event);
  // Rewrapped on every resize so the next paint lays out at the new width.
  m_doc.setTextWidth(width());
}

void CoreLabel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QRectF r = textRectForBounds(contentsRect());
  p.translate(r.topLeft());
  const QColor textColour = palette().color(QPalette::WindowText);

  // Qt draws what its formats know. Slanted glyphs, coloured strike-throughs and moved
  // pictures are left out of that drawing (same layout, those parts transparent) and drawn
  // here on top, each where the layout put it.
  QList<QTextFragment> overlays;
  forEachFragment(m_doc, [&](const QTextFragment& fragment) {
    const QTextCharFormat f = fragment.charFormat();
    const bool picture = f.isImageFormat() && !f.property(kPictureOffset).toPointF().isNull();
    const bool slanted = f.doubleProperty(kObliqueness) != 0;
    // A strike-through without its own colour is left to Qt, which draws it in the text colour.
    const bool struck = f.fontStrikeOut() && f.hasProperty(kStrikeColour);
    if (picture || slanted || struck) overlays.append(fragment);
  });
  QTextDocument* drawn = &m_doc;
  std::unique_ptr<QTextDocument> plain;
  if (!overlays.isEmpty()) {
    // Effects are hidden in a clone, so m_doc keeps its formats for the positions and pictures
    // read after drawing.
    plain.reset(m_doc.clone());
    plain->setTextWidth(m_doc.textWidth());
    plain->addResource(QTextDocument::ImageResource, QUrl(kNoPicture), QImage());
    for (const QTextFragment& fragment : overlays) {
      QTextCharFormat hidden = fragment.charFormat();
      if (hidden.isImageFormat()) {
        QTextImageFormat image = hidden.toImageFormat();
        image.setName(kNoPicture);
        hidden = image;
      }
      // Transparent glyphs still take their width, so the slanted copy drawn later fills exactly
      // their place.
      if (hidden.doubleProperty(kObliqueness) != 0) hidden.setForeground(Qt::transparent);
      if (hidden.hasProperty(kStrikeColour)) hidden.setFontStrikeOut(false);
      QTextCursor c(plain.get());
      c.setPosition(fragment.position());
      c.setPosition(fragment.position() + fragment.length(), QTextCursor::KeepAnchor);
      c.setCharFormat(hidden);
    }
    drawn = plain.get();
  }
  QAbstractTextDocumentLayout::PaintContext context;
  context.palette = palette();
  context.palette.setColor(QPalette::Text, textColour);
  // The clip matches the text rect's size in the translated painter, so nothing is drawn outside
  // it.
  context.clip = QRectF(QPointF(0, 0), r.size());
  drawn->documentLayout()->draw(&p, context);

  for (const QTextFragment& fragment : overlays) {
    // Positions from the label's own layout: the same text, formats and width.
    const QTextBlock block = m_doc.findBlock(fragment.position());
    const QTextLayout* layout = block.layout();
    if (!layout) continue;
    const QPointF origin = layout->position();
    const QTextCharFormat f = fragment.charFormat();
    const int from = fragment.position() - block.position();
    const int to = from + fragment.length();
    for (int i = 0; i < layout->lineCount(); ++i) {
      const QTextLine line = layout->lineAt(i);
      // A fragment wrapped over several lines is drawn piece by piece, one intersection per line.
      const int a = std::max(from, line.textStart()), b = std::min(to, line.textStart() + line.textLength());
      if (a >= b) continue;
      const double baseline = origin.y() + line.y() + line.ascent();
      const double x0 = origin.x() + line.cursorToX(a), x1 = origin.x() + line.cursorToX(b);
      // The fragment's own colour when it has one, otherwise the label's text colour.
      const QColor colour = f.foreground().style() != Qt::NoBrush ? f.foreground().color() : textColour;
      if (f.isImageFormat()) {
        // The picture's bottom sits on the baseline, moved by its offset (y upwards).
        const QTextImageFormat image = f.toImageFormat();
        const QPointF offset = image.property(kPictureOffset).toPointF();
        const QVariant art = m_doc.resource(QTextDocument::ImageResource, QUrl(image.name()));
        // For example, with baseline 20, a 12-high picture and offset (0, 3), the top lands at y
        // 5, 3 above resting on the baseline.
        const QRectF box(x0 + offset.x(), baseline - image.height() - offset.y(), image.width(), image.height());
        p.drawImage(box, art.value<QImage>());
        continue;
      }
      const double k = f.doubleProperty(kObliqueness);
      if (k != 0) {
        p.save();
        p.setPen(colour);
        // Glyph tops lean by k per point of height above the baseline.
        p.translate(0, baseline);
        // Translating to the baseline first keeps baseline points fixed; with k 0.2, a point 10
        // above the baseline moves 2 to the right.
        p.setTransform(QTransform(1, 0, 0, 1, 0, 0).shear(-k, 0), true);
        p.translate(0, -baseline);
        for (const QGlyphRun& run : line.glyphRuns(a, b - a))
          p.drawGlyphRun(origin, run);
        p.restore();
      }
      if (f.fontStrikeOut() && f.hasProperty(kStrikeColour)) {
        const QFontMetricsF fm(f.font());
        // strikeOutPos is measured up from the baseline, and the bar is at least 1 pixel thick.
        const double y = baseline - fm.strikeOutPos();
        p.fillRect(QRectF(x0, y - fm.lineWidth() / 2, x1 - x0, std::max(1.0, fm.lineWidth())),
                   f.colorProperty(kStrikeColour));
      }
    }
  }
}
