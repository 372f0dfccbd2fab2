#pragma once

#include "media/PhotoAssetModel.h"

#include <QImage>
#include <QLabel>
#include <QPointF>
#include <QScrollArea>
#include <QWidget>

#include <functional>

// One page of the photo pager: the record's full-screen picture, zoomable from 1× to 3× by a
// pinch (touch screen or touchpad) or a double tap, one zoom state for both. A single tap is
// reported only once no second tap followed.
class ScanPicArrayCell : public QWidget {
  Q_OBJECT
public:
  static constexpr double kMinZoom = 1.0;
  static constexpr double kMaxZoom = 3.0;

  explicit ScanPicArrayCell(QWidget* parent = nullptr);

  void setAssetModel(const PhotoAssetModel& model);
  QString assetUrl() const { return m_url; }
  void setImage(const QImage& image);
  QImage image() const { return m_image; }
  QScrollArea* scrollView() const { return m_scrollView; }
  QLabel* imageView() const { return m_imageView; }
  bool zoomOut() const { return m_zoomOut; }

  double zoomScale() const { return m_zoom; }
  void setZoomScale(double scale);
  // Zooms so that `rect` (in the unzoomed picture's coordinates) fills the view.
  void zoomToRect(const QRectF& rect);
  // `location` is in the unzoomed picture's coordinates.
  void doubleTapHandle(const QPointF& location);
  // Scales the zoom by `factor` (held within 1–3): the picture point that was under `from`
  // comes to lie under `to` (both in the scroll view's viewport), as far as the edges allow.
  void pinchBy(double factor, const QPointF& from, const QPointF& to);
  void prepareForReuse() { setZoomScale(1.0); }

  // A tap that stayed single; a horizontal drag (points moved since the last call) and its end.
  std::function<void()> onSingleTap;
  std::function<void(int dx)> onDrag;
  std::function<void()> onDragEnd;

protected:
  bool event(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

private:
  void layoutImage();
  void pinchEvent(class QPinchGesture* pinch);
  QScrollArea* m_scrollView;
  QWidget* m_zoomContent;
  QLabel* m_imageView;
  QImage m_image;
  QString m_url;
  QSizeF m_baseSize;
  double m_zoom = 1.0;
  bool m_zoomOut = false;
  QPointF m_pressPos;
  QPointF m_lastPos;
  bool m_dragging = false;
  // A pinch ran since the last press: its fingers' moves and lift are no drag and no tap.
  bool m_pinched = false;
  quint64 m_pendingSingle = 0;
};
