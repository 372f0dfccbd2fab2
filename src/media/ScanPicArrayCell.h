#pragma once

#include "media/PhotoAssetModel.h"

#include <QImage>
#include <QLabel>
#include <QPointF>
#include <QScrollArea>
#include <QWheelEvent>
#include <QWidget>

#include <functional>

// One page of the photo pager: the record's full-screen picture, whole and in its own shape,
// zoomable from 1× to 3× by a pinch (touch screen or touchpad), a double tap or Ctrl and the
// wheel, one zoom state for all. A single tap is reported only once no second tap followed. A
// picture that cannot be read shows a broken-picture mark.
class ScanPicArrayCell : public QWidget {
  Q_OBJECT
public:
  static constexpr double kMinZoom = 1.0;
  static constexpr double kMaxZoom = 3.0;
  static constexpr int kBrokenMarkSide = 72;
  // The zoom of one wheel notch with Ctrl held.
  static constexpr double kWheelZoomStep = 1.25;

  explicit ScanPicArrayCell(QWidget* parent = nullptr);

  void setAssetModel(const PhotoAssetModel& model);
  QString assetUrl() const { return m_url; }
  void setImage(const QImage& image);
  QImage image() const { return m_image; }
  // The record's picture could not be read.
  bool isBroken() const { return m_broken; }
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

  // A tap that stayed single. A sideways drag of the whole picture, which pages: its start (from
  // the press), each move and its end, in global x and the events' timestamps.
  std::function<void()> onSingleTap;
  std::function<void(double globalX, quint64 timestamp)> onDragBegin;
  std::function<void(double globalX, quint64 timestamp)> onDrag;
  std::function<void(double globalX, quint64 timestamp)> onDragEnd;
  // A wheel or touchpad event over the whole picture, which pages (without Ctrl).
  std::function<void(QWheelEvent* event)> onWheel;

protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

private:
  void layoutImage();
  void showBroken();
  void showPicture();
  void pinchEvent(class QPinchGesture* pinch);
  // Ctrl and the wheel: zooms about the pointer.
  void wheelZoom(QWheelEvent* event);
  QScrollArea* m_scrollView;
  QWidget* m_zoomContent;
  QLabel* m_imageView;
  QImage m_image;
  bool m_broken = false;
  // What the image view shows: the picture's pixels, or the mark.
  QSize m_shownPixels{0, 0};
  bool m_markShown = false;
  QString m_url;
  QSizeF m_baseSize;
  double m_zoom = 1.0;
  bool m_zoomOut = false;
  QPointF m_pressPos;
  QPointF m_lastPos;
  quint64 m_pressTimestamp = 0;
  bool m_dragging = false;
  // The drag moves the pager (it began on the whole picture).
  bool m_paging = false;
  // A pinch ran since the last press: its fingers' moves and lift are no drag and no tap.
  bool m_pinched = false;
  quint64 m_pendingSingle = 0;
};
