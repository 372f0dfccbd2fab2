#pragma once

#include "common/CoreLabelModel.h"

#include <QColor>
#include <QFont>
#include <QLabel>
#include <QPointF>
#include <QTextBlockFormat>
#include <QTextDocument>

#include <optional>

// A label whose text carries attributes on ranges (colour, font, slant, letter spacing,
// strike-through, underline), one paragraph style for the whole text, inline pictures at
// character positions, and a vertical placement of the text block: top (0), bottom (2) or
// middle (anything else, 1 by default). Text is always plain: attributes are set by calls,
// never read from markup.
//
// Attribute changes, style updates and alignment redraws are queued on the main queue, so they
// apply after the current turn and in the order asked; setText acts at once and drops every
// attribute and applied picture (pending pictures stay pending).
class CoreLabel : public QLabel {
  Q_OBJECT
public:
  enum Attribute { ForegroundColor, Font, Obliqueness, Kern, StrikethroughStyle, StrikethroughColor, UnderlineStyle,
                   UnderlineColor };
  // The kinds of addAttr.
  enum Kind { KindColor = 0, KindFont = 1, KindObliqueness = 2, KindKern = 3, KindDeleteLine = 4, KindUnderLine = 5 };

  explicit CoreLabel(QWidget* parent = nullptr);

  void setText(const QString& text);
  QString text() const;

  int cl_verticalAlignment() const { return m_verticalAlignment; }
  void setCl_verticalAlignment(int alignment);
  double cl_firstLineHeadIndent() const { return m_firstLineHeadIndent; }
  void setCl_firstLineHeadIndent(double v);
  double cl_lineSpacing() const { return m_lineSpacing; }
  void setCl_lineSpacing(double v);
  double cl_paragraphSpacing() const { return m_paragraphSpacing; }
  void setCl_paragraphSpacing(double v);

  // The paragraph style of the whole text, made on first use.
  QTextBlockFormat& style();
  // Applies the paragraph style and inserts the pending pictures (queued).
  void updateLabelStyle();

  void addAttrWithName(Attribute name, const QVariant& value, qsizetype location, qsizetype length);
  void setColor(const QColor& color, qsizetype location, qsizetype length);
  using QLabel::setFont;
  void setFont(const QFont& font, qsizetype location, qsizetype length);
  void setObliqueness(double obliqueness, qsizetype location, qsizetype length);
  void setKern(double kern, qsizetype location, qsizetype length);
  void setUnderLineWithColor(const QColor& color, qsizetype location, qsizetype length);
  void setDeleteLineWithColor(const QColor& color, qsizetype location, qsizetype length);
  // By kind (see Kind); any other kind does nothing.
  void addAttr(int kind, const QVariant& value, qsizetype location, qsizetype length);
  // Records an inline picture; a zero size becomes a square of the font's line height.
  void addImage(const QImage& image, const QSizeF& size, const QPointF& offset, qsizetype location);

  const QList<CoreLabelModel>& attatchmentsM() const { return m_attachments; }
  // The text as shown (pictures are U+FFFC characters).
  QTextDocument* attrStringM() { return &m_doc; }
  // Where the text block sits in `bounds`: its x, width and height as laid out, its y by the
  // vertical alignment.
  QRectF textRectForBounds(const QRectF& bounds) const;

  QSize sizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

private:
  void coreLabelPrepare();
  void applyFormat(const QTextCharFormat& format, qsizetype location, qsizetype length);
  void display();

  QTextDocument m_doc;
  QString m_plain;
  bool m_hasText = false;
  int m_verticalAlignment = 1;
  double m_firstLineHeadIndent = 0;
  double m_lineSpacing = 0;
  double m_paragraphSpacing = 0;
  double m_maximumLineHeight = 0;  // the font's size when the paragraph style was made
  std::optional<QTextBlockFormat> m_style;
  QList<CoreLabelModel> m_attachments;
};
