/*
 * Builds the date header of one album day: a single plain-text label sits 20 px in from both sides
 * and 30 px down, and shows "今天" instead of the text when that text equals today's.
 */
#include "media/PhotoAssetsHeaderView.h"

#include "common/Helpers.h"

PhotoAssetsHeaderView::PhotoAssetsHeaderView(QWidget* parent) : QWidget(parent) {
  setObjectName("PhotoAssetsHeaderView");
  m_textLabel = new QLabel(this);
  m_textLabel->setObjectName("textLabel");
  m_textLabel->setTextFormat(Qt::PlainText);
  m_textLabel->setStyleSheet("color: white; font-size: 16px; background: transparent;");
  m_textLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

void PhotoAssetsHeaderView::resizeEvent(QResizeEvent*) { m_textLabel->setGeometry(20, 30, width() - 40, 20); }

void PhotoAssetsHeaderView::setPhotoDateString(const QString& text) {
  // Only an exact match with Helpers::todayDateString turns into "今天", so both must use the same
  // text form; any other text, empty included, is shown as given.
  m_textLabel->setText(text == Helpers::todayDateString() ? QStringLiteral("今天") : text);
}
