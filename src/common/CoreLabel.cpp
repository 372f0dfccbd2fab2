#include "common/CoreLabel.h"

#include "platform/foundation/Scheduler.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextCursor>
#include <QUrl>

#include <algorithm>

using platform::Scheduler;

CoreLabel::CoreLabel(QWidget* parent) : QLabel(parent) {
  m_doc.setDocumentMargin(0);
  m_doc.setUndoRedoEnabled(false);
  coreLabelPrepare();
}

void CoreLabel::coreLabelPrepare() {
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
  m_doc.setTextWidth(width());
  updateGeometry();
  update();
}

void CoreLabel::setCl_verticalAlignment(int alignment) {
  m_verticalAlignment = alignment;
  Scheduler::instance().post([this] { update(); }, this);
}

void CoreLabel::setCl_firstLineHeadIndent(double v) {
  m_firstLineHeadIndent = v;
  style().setTextIndent(v);
}

void CoreLabel::setCl_lineSpacing(double v) {
  m_lineSpacing = v;
  style().setLineHeight(v, QTextBlockFormat::LineDistanceHeight);
}

void CoreLabel::setCl_paragraphSpacing(double v) {
  m_paragraphSpacing = v;
  style().setBottomMargin(v);
}

QTextBlockFormat& CoreLabel::style() {
  if (!m_style) {
    QTextBlockFormat f;
    f.setLineHeight(0, QTextBlockFormat::LineDistanceHeight);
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
      const qsizetype at = std::clamp<qsizetype>(model.index + i, 0, m_doc.characterCount() - 1);
      const QString name = QString("corelabel-image-%1-%2").arg(quintptr(this)).arg(i);
      m_doc.addResource(QTextDocument::ImageResource, QUrl(name), model.attrString.image);
      QTextImageFormat image;
      image.setName(name);
      image.setWidth(model.attrString.bounds.width());
      image.setHeight(model.attrString.bounds.height());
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
      f.setFontItalic(value.toDouble() != 0);
      break;
    case Kern:
      f.setFontLetterSpacingType(QFont::AbsoluteSpacing);
      f.setFontLetterSpacing(value.toDouble());
      break;
    case StrikethroughStyle:
      f.setFontStrikeOut(value.toBool());
      break;
    case StrikethroughColor:
      // Qt draws the line in the text colour; the colour is kept for nothing else.
      return;
    case UnderlineStyle:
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

void CoreLabel::addImage(const QImage& image, const QSizeF& size, const QPointF& offset, qsizetype location) {
  QSizeF s = size;
  if (s.isNull()) {
    const double line = QFontMetricsF(font()).lineSpacing();
    s = QSizeF(line, line);
  }
  m_attachments.append(CoreLabelModel::labelModelWithAttachment({image, QRectF(offset, s)}, location));
}

QRectF CoreLabel::textRectForBounds(const QRectF& bounds) const {
  const_cast<QTextDocument&>(m_doc).setTextWidth(bounds.width());
  const QSizeF text = m_doc.size();
  double y = bounds.y() + (bounds.height() - text.height()) * 0.5;
  if (m_verticalAlignment == 0) y = bounds.y();
  if (m_verticalAlignment == 2) y = bounds.y() + bounds.height() - text.height();
  return QRectF(bounds.x(), y, std::min(text.width(), bounds.width()), text.height());
}

QSize CoreLabel::sizeHint() const {
  return m_doc.size().toSize();
}

int CoreLabel::heightForWidth(int width) const {
  const_cast<QTextDocument&>(m_doc).setTextWidth(width);
  const int h = int(std::ceil(m_doc.size().height()));
  const_cast<QTextDocument&>(m_doc).setTextWidth(this->width());
  return h;
}

void CoreLabel::resizeEvent(QResizeEvent* event) {
  QLabel::resizeEvent(event);
  m_doc.setTextWidth(width());
}

void CoreLabel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QRectF r = textRectForBounds(contentsRect());
  p.translate(r.topLeft());
  QAbstractTextDocumentLayout::PaintContext context;
  context.palette = palette();
  context.palette.setColor(QPalette::Text, palette().color(QPalette::WindowText));
  context.clip = QRectF(QPointF(0, 0), r.size());
  m_doc.documentLayout()->draw(&p, context);
}
