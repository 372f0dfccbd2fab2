/*
 * Draws one picture, whole or a cut-out part, aspect-filled into the widget at an opacity.
 * setPicture and setAlpha store state, recompute whether the layer is opaque and repaint; a resize
 * only recomputes opacity. target() maps the picture into widget coordinates, and both paintEvent
 * and updateOpaque rely on it.
 */
#include "scenes/SceneLayerView.h"

#include <QPainter>
#include <QResizeEvent>

#include <algorithm>

SceneLayerView::SceneLayerView(int tag, QWidget* parent) : QWidget(parent), m_tag(tag) {
  setObjectName(QString("sceneLayer%1").arg(tag));
  // The layer ignores the mouse so clicks reach the widgets beneath it.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_NoSystemBackground);
}

void SceneLayerView::setPicture(const QPixmap& picture) { setPicture(picture, QRect(), QSize()); }

void SceneLayerView::setPicture(const QPixmap& part, const QRect& area, const QSize& size) {
  m_picture = part;
  m_area = area;
  m_size = size;
  updateOpaque();
  update();
}

void SceneLayerView::setAlpha(double alpha) {
  alpha = std::clamp(alpha, 0.0, 1.0);
  // After clamping, an unchanged value skips the repaint.
  if (alpha == m_alpha) return;
  m_alpha = alpha;
  updateOpaque();
  update();
}

QRectF SceneLayerView::target() const {
  if (m_picture.isNull()) return {};
  // Aspect fill: scale until both sides are covered, centre, let the rest fall outside.
  // The whole picture's size, in pixels; a cut-out part is placed where it lies in it.
  const bool part = !m_area.isEmpty() && m_size.isValid();
  const QSizeF src = part ? QSizeF(m_size) : QSizeF(m_picture.size());
  if (src.isEmpty()) return {};
  // For a 320×480 widget and a 640×800 picture, scale = max(0.5, 0.6) = 0.6, so the picture is
  // drawn 384×480 at origin (−32, 0).
  const double scale = std::max(width() / src.width(), height() / src.height());
  const QSizeF drawn = src * scale;
  const QPointF origin((width() - drawn.width()) / 2, (height() - drawn.height()) / 2);
  const QRectF area = part ? QRectF(m_area) : QRectF(QPointF(0, 0), src);
  // A part is offset by its scaled place in the whole picture: with the numbers above, an area at
  // (100, 0) lands at x = −32 + 60 = 28.
  return QRectF(origin + area.topLeft() * scale, area.size() * scale);
}

void SceneLayerView::updateOpaque() {
  // Only full alpha, a picture with no alpha channel, a non-empty widget and a target covering the
  // whole rect together count as opaque.
  const bool opaque = m_alpha >= 1 && !m_picture.isNull() && !m_picture.hasAlphaChannel() && !rect().isEmpty() &&
                      target().contains(QRectF(rect()));
  if (opaque != testAttribute(Qt::WA_OpaquePaintEvent)) setAttribute(Qt::WA_OpaquePaintEvent, opaque);
}

void SceneLayerView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  updateOpaque();
}

void SceneLayerView::paintEvent(QPaintEvent*) {
  if (m_picture.isNull() || m_alpha <= 0) return;
  const QRectF to = target();
  if (to.isEmpty()) return;
  QPainter painter(this);
  painter.setOpacity(m_alpha);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  // The whole pixmap goes into the target; whatever falls outside the widget is clipped.
  painter.drawPixmap(to, m_picture, QRectF(QPointF(0, 0), m_picture.size()));
}
