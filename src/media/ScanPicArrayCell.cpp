#include "media/ScanPicArrayCell.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/Scheduler.h"
#include "platform/photos/PhotoLibrary.h"

#include <QApplication>
#include <QMouseEvent>
#include <QScrollBar>

#include <algorithm>

using namespace platform;

ScanPicArrayCell::ScanPicArrayCell(QWidget* parent) : QWidget(parent) {
  setObjectName("ScanPicArrayCell");
  m_scrollView = new QScrollArea(this);
  m_scrollView->setObjectName("scrollView");
  m_scrollView->setFrameShape(QFrame::NoFrame);
  m_scrollView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_scrollView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_scrollView->setStyleSheet("background: transparent;");
  m_scrollView->setWidgetResizable(false);
  m_zoomContent = new QWidget;
  m_scrollView->setWidget(m_zoomContent);
  m_imageView = new QLabel(m_zoomContent);
  m_imageView->setObjectName("imageView");
  m_imageView->setScaledContents(true);
  m_imageView->setAttribute(Qt::WA_TransparentForMouseEvents);
  m_scrollView->viewport()->setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ScanPicArrayCell::resizeEvent(QResizeEvent*) {
  m_scrollView->setGeometry(10, 0, width() - 20, height());
  layoutImage();
}

void ScanPicArrayCell::setAssetModel(const PhotoAssetModel& model) {
  const QString url = model.photoAssetURL();
  if (url == m_url) return;
  m_url = url;
  setImage(QImage());
  PhotoLibrary::instance().assetForUrl(
      url,
      [this, url](const std::optional<PhotoAsset>& asset) {
        // The cell may show another page by now.
        if (url == m_url && asset) setImage(asset->fullScreenImage());
      },
      [](const QString& error) { qCInfo(lcMedia).noquote() << "fullScreenImage-->" + error; }, this);
}

void ScanPicArrayCell::setImage(const QImage& image) {
  if (image == m_image && !image.isNull()) return;
  m_image = image;
  m_imageView->setPixmap(image.isNull() ? QPixmap() : QPixmap::fromImage(image));
  m_zoom = 1.0;
  layoutImage();
}

void ScanPicArrayCell::layoutImage() {
  const QSize view = m_scrollView->size();
  m_baseSize = QSizeF(view.width(), std::max(0, view.height() - 99));
  const QSizeF zoomed = m_baseSize * m_zoom;
  const QSize content(std::max<int>(view.width(), int(zoomed.width())), std::max<int>(view.height(), int(zoomed.height())));
  m_zoomContent->resize(content);
  // Centred while smaller than the view.
  m_imageView->setGeometry(int((content.width() - zoomed.width()) / 2), int((content.height() - zoomed.height()) / 2),
                           int(zoomed.width()), int(zoomed.height()));
}

void ScanPicArrayCell::setZoomScale(double scale) {
  m_zoom = std::clamp(scale, kMinZoom, kMaxZoom);
  layoutImage();
}

void ScanPicArrayCell::zoomToRect(const QRectF& rect) {
  if (rect.isEmpty()) return;
  const QSize view = m_scrollView->size();
  setZoomScale(std::min(view.width() / rect.width(), view.height() / rect.height()));
  m_scrollView->horizontalScrollBar()->setValue(int(rect.x() * m_zoom));
  m_scrollView->verticalScrollBar()->setValue(int(rect.y() * m_zoom));
}

void ScanPicArrayCell::doubleTapHandle(const QPointF& location) {
  const double f = m_zoomOut ? 1.0 / kMaxZoom : kMaxZoom;
  m_zoomOut = !m_zoomOut;
  const double s = f * m_zoom;
  const double w = m_scrollView->width() / s;
  const double h = m_scrollView->height() / s;
  zoomToRect(QRectF(location.x() - w / 2, height() / 2.0 - h / 2, w, h));
}

void ScanPicArrayCell::mousePressEvent(QMouseEvent* event) {
  m_pressPos = m_lastPos = event->globalPosition();
  m_dragging = false;
  event->accept();
}

void ScanPicArrayCell::mouseMoveEvent(QMouseEvent* event) {
  const QPointF pos = event->globalPosition();
  if (!m_dragging && qAbs(pos.x() - m_pressPos.x()) > 10) m_dragging = true;
  if (m_dragging && m_zoom <= kMinZoom && onDrag) onDrag(int(pos.x() - m_lastPos.x()));
  m_lastPos = pos;
}

void ScanPicArrayCell::mouseReleaseEvent(QMouseEvent* event) {
  if (m_dragging) {
    m_dragging = false;
    if (onDragEnd) onDragEnd();
    return;
  }
  Scheduler& scheduler = Scheduler::instance();
  if (m_pendingSingle && scheduler.isPending(m_pendingSingle)) {
    // The second tap: a zoom, never also a full-screen toggle.
    scheduler.cancel(m_pendingSingle);
    m_pendingSingle = 0;
    doubleTapHandle(m_imageView->mapFrom(this, event->position()));
    return;
  }
  m_pendingSingle = scheduler.after(QApplication::doubleClickInterval(), [this] {
    m_pendingSingle = 0;
    if (onSingleTap) onSingleTap();
  }, this);
}
