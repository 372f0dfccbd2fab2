/*
 * Draws the page dots centred in their rect. Whenever the count or the current page changes, the
 * current page is clamped into range, and the control repaints only when something actually
 * changed; mouse input passes through it.
 */
#include "scenes/HomePageControl.h"

#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {
constexpr double kDot = 7;
constexpr double kPitch = 16;
}  // namespace

HomePageControl::HomePageControl(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_NoSystemBackground);
}

void HomePageControl::setNumberOfPages(int count) {
  count = std::max(0, count);
  if (count == m_count) return;
  m_count = count;
  // For example, current page 8 with the count dropping to 5 becomes 4.
  m_current = m_count > 0 ? std::clamp(m_current, 0, m_count - 1) : 0;
  update();
}

void HomePageControl::setCurrentPage(int page) {
  page = m_count > 0 ? std::clamp(page, 0, m_count - 1) : 0;
  if (page == m_current) return;
  m_current = page;
  update();
}

void HomePageControl::paintEvent(QPaintEvent* event) {
  if (m_count <= 1) return;  // a single page needs no dots
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  // The pitch shrinks to fit: 40 pages in 320 points give a pitch of 8 and dots of min(7, 4.8) =
  // 4.8.
  const double pitch = std::min(kPitch, width() / double(m_count));
  if (pitch <= 0) return;
  const double dot = std::min(kDot, pitch * 0.6);
  const double total = pitch * (m_count - 1);
  const double x0 = width() / 2.0 - total / 2.0;
  const double y = height() / 2.0;
  // Thousands of pages make a strip far wider than the screen: only the dots in view are drawn.
  const QRect area = event->rect();
  // The range covers the dots overlapping the repaint rect plus one on each side, clamped to valid
  // indices.
  const int from = std::clamp(int(std::floor((area.left() - x0) / pitch)) - 1, 0, m_count - 1);
  const int to = std::clamp(int(std::ceil((area.right() - x0) / pitch)) + 1, 0, m_count - 1);
  for (int i = from; i <= to; ++i) {
    painter.setBrush(i == m_current ? QColor(255, 255, 255) : QColor(255, 255, 255, 110));
    painter.drawEllipse(QPointF(x0 + i * pitch, y), dot / 2, dot / 2);
  }
}
