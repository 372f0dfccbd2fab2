#include "scenes/SceneLayerView.h"

#include <QPainter>

#include <algorithm>

SceneLayerView::SceneLayerView(int tag, QWidget* parent) : QWidget(parent), m_tag(tag) {
  setObjectName(QString("sceneLayer%1").arg(tag));
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_NoSystemBackground);
}

void SceneLayerView::setPicture(const QPixmap& picture) { setPicture(picture, QRect(), QSize()); }

void SceneLayerView::setPicture(const QPixmap& part, const QRect& area, const QSize& size) {
  m_picture = part;
  m_area = area;
  m_size = size;
  update();
}

void SceneLayerView::setAlpha(double alpha) {
  alpha = std::clamp(alpha, 0.0, 1.0);
  if (alpha == m_alpha) return;
  m_alpha = alpha;
  update();
}

void SceneLayerView::paintEvent(QPaintEvent*) {
  if (m_picture.isNull() || m_alpha <= 0) return;
  QPainter painter(this);
  painter.setOpacity(m_alpha);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  // Aspect fill: scale until both sides are covered, centre, let the rest fall outside.
  // The whole picture's size, in pixels; a cut-out part is placed where it lies in it.
  const bool part = !m_area.isEmpty() && m_size.isValid();
  const QSizeF src = part ? QSizeF(m_size) : QSizeF(m_picture.size());
  if (src.isEmpty()) return;
  const double scale = std::max(width() / src.width(), height() / src.height());
  const QSizeF drawn = src * scale;
  const QPointF origin((width() - drawn.width()) / 2, (height() - drawn.height()) / 2);
  const QRectF area = part ? QRectF(m_area) : QRectF(QPointF(0, 0), src);
  const QRectF target(origin + area.topLeft() * scale, area.size() * scale);
  painter.drawPixmap(target, m_picture, QRectF(QPointF(0, 0), m_picture.size()));
}
