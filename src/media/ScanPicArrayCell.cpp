#include "media/ScanPicArrayCell.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/Scheduler.h"
#include "platform/photos/PhotoLibrary.h"
#include "platform/ui/Image.h"

#include <QApplication>
#include <QGestureEvent>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPinchGesture>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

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
  // The pager takes the keys.
  m_scrollView->setFocusPolicy(Qt::NoFocus);
  m_scrollView->installEventFilter(this);
  installEventFilter(this);
  m_zoomContent = new QWidget;
  m_scrollView->setWidget(m_zoomContent);
  m_imageView = new QLabel(m_zoomContent);
  m_imageView->setObjectName("imageView");
  m_imageView->setAlignment(Qt::AlignCenter);
  m_imageView->setAttribute(Qt::WA_TransparentForMouseEvents);
  m_scrollView->viewport()->setAttribute(Qt::WA_TransparentForMouseEvents);
  // Two fingers on a touch screen; touchpads send native zoom events without asking.
  grabGesture(Qt::PinchGesture);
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
  PhotoLibrary::instance().fullScreenImage(
      url,
      [this, url](const QImage& image) {
        // The cell may show another page by now.
        if (url != m_url) return;
        if (image.isNull())
          showBroken();
        else
          setImage(image);
      },
      [](const QString& error) { qCInfo(lcMedia).noquote() << "fullScreenImage-->" + error; }, this);
}

void ScanPicArrayCell::setImage(const QImage& image) {
  if (image == m_image && !image.isNull() && !m_broken) return;
  m_broken = false;
  m_image = image;
  m_zoom = 1.0;
  layoutImage();
}

void ScanPicArrayCell::showBroken() {
  m_image = QImage();
  m_broken = true;
  m_zoom = 1.0;
  layoutImage();
}

void ScanPicArrayCell::layoutImage() {
  const QSize view = m_scrollView->size();
  m_baseSize = QSizeF(view.width(), std::max(0, view.height() - 99));
  const QSizeF zoomed = m_baseSize * m_zoom;
  const QSize content(std::max<int>(view.width(), int(zoomed.width())), std::max<int>(view.height(), int(zoomed.height())));
  m_zoomContent->resize(content);
  // A hidden page gets its resize event later; the ranges must hold the zoom now.
  m_scrollView->horizontalScrollBar()->setRange(0, content.width() - m_scrollView->viewport()->width());
  m_scrollView->verticalScrollBar()->setRange(0, content.height() - m_scrollView->viewport()->height());
  // Centred while smaller than the view.
  m_imageView->setGeometry(int((content.width() - zoomed.width()) / 2), int((content.height() - zoomed.height()) / 2),
                           int(zoomed.width()), int(zoomed.height()));
  showPicture();
}

void ScanPicArrayCell::showPicture() {
  // The whole picture in its own shape, as large as the image view allows, centred in it; the
  // mark at its own size.
  const qreal ratio = Image::screenPixelRatio();
  QSize pixels(0, 0);
  if (!m_broken && !m_image.isNull())
    pixels = (QSizeF(m_image.size()).scaled(QSizeF(m_imageView->size()), Qt::KeepAspectRatio) * ratio).toSize();
  if (pixels == m_shownPixels && m_broken == m_markShown) return;
  m_shownPixels = pixels;
  m_markShown = m_broken;
  if (m_broken) {
    m_imageView->setPixmap(Image::brokenPicture(QSize(kBrokenMarkSide, kBrokenMarkSide)));
  } else if (pixels.isEmpty()) {
    m_imageView->setPixmap(QPixmap());
  } else {
    QPixmap picture = QPixmap::fromImage(m_image.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    picture.setDevicePixelRatio(ratio);
    m_imageView->setPixmap(picture);
  }
}

void ScanPicArrayCell::setZoomScale(double scale) {
  m_zoom = std::clamp(scale, kMinZoom, kMaxZoom);
  layoutImage();
}

void ScanPicArrayCell::zoomToRect(const QRectF& rect) {
  if (rect.isEmpty()) return;
  const QSize view = m_scrollView->size();
  setZoomScale(std::min(view.width() / rect.width(), view.height() / rect.height()));
  // A rect smaller than the largest zoom can fill stays centred in the view.
  const QPointF centre = QPointF(m_imageView->pos()) + rect.center() * m_zoom;
  m_scrollView->horizontalScrollBar()->setValue(qRound(centre.x() - view.width() / 2.0));
  m_scrollView->verticalScrollBar()->setValue(qRound(centre.y() - view.height() / 2.0));
}

void ScanPicArrayCell::pinchBy(double factor, const QPointF& from, const QPointF& to) {
  if (!(factor > 0) || m_zoom <= 0) return;
  QScrollBar* h = m_scrollView->horizontalScrollBar();
  QScrollBar* v = m_scrollView->verticalScrollBar();
  const QPointF picture = (from + QPointF(h->value(), v->value()) - QPointF(m_imageView->pos())) / m_zoom;
  setZoomScale(m_zoom * factor);
  const QPointF content = QPointF(m_imageView->pos()) + picture * m_zoom;
  h->setValue(qRound(content.x() - to.x()));
  v->setValue(qRound(content.y() - to.y()));
}

void ScanPicArrayCell::pinchEvent(QPinchGesture* pinch) {
  m_pinched = true;
  // A pinch's first finger may have started a tap.
  Scheduler::instance().cancel(m_pendingSingle);
  m_pendingSingle = 0;
  // The closing event repeats the last update's change.
  if (pinch->state() == Qt::GestureFinished || pinch->state() == Qt::GestureCanceled) return;
  const QPinchGesture::ChangeFlags changed = pinch->changeFlags();
  QWidget* viewport = m_scrollView->viewport();
  const QPointF to = viewport->mapFromGlobal(pinch->centerPoint());
  // Two fingers that move together carry the picture with them.
  const QPointF from = changed.testFlag(QPinchGesture::CenterPointChanged) && !pinch->lastCenterPoint().isNull()
                           ? viewport->mapFromGlobal(pinch->lastCenterPoint())
                           : to;
  pinchBy(changed.testFlag(QPinchGesture::ScaleFactorChanged) ? pinch->scaleFactor() : 1.0, from, to);
}

bool ScanPicArrayCell::event(QEvent* event) {
  if (event->type() == QEvent::Gesture) {
    auto* gestures = static_cast<QGestureEvent*>(event);
    if (auto* pinch = static_cast<QPinchGesture*>(gestures->gesture(Qt::PinchGesture))) {
      gestures->accept(pinch);
      pinchEvent(pinch);
      return true;
    }
  } else if (event->type() == QEvent::NativeGesture) {
    auto* native = static_cast<QNativeGestureEvent*>(event);
    if (native->gestureType() == Qt::ZoomNativeGesture) {
      // The value is the change of scale since the last event.
      const QPointF at = m_scrollView->viewport()->mapFromGlobal(native->globalPosition());
      pinchBy(1.0 + native->value(), at, at);
      event->accept();
      return true;
    }
    if (native->gestureType() == Qt::BeginNativeGesture || native->gestureType() == Qt::EndNativeGesture) {
      event->accept();
      return true;
    }
  }
  return QWidget::event(event);
}

bool ScanPicArrayCell::eventFilter(QObject* watched, QEvent* event) {
  // The wheel lands on the picture's scroll view first (or on the page, when a touchpad gesture
  // began there): with Ctrl it zooms, as in image viewers; else a zoomed picture scrolls and a
  // whole one pages.
  if ((watched == m_scrollView || watched == this) && event->type() == QEvent::Wheel) {
    auto* wheel = static_cast<QWheelEvent*>(event);
    if (wheel->modifiers() & Qt::ControlModifier) {
      wheelZoom(wheel);
      return true;
    }
    if (m_zoom <= kMinZoom && onWheel) {
      onWheel(wheel);
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void ScanPicArrayCell::wheelZoom(QWheelEvent* event) {
  event->accept();
  const QPoint angle = event->angleDelta();
  // Up or away zooms in; a fine wheel zooms by its part of a notch.
  const int delta = angle.y() != 0 ? angle.y() : angle.x();
  if (delta == 0) return;
  const QPointF at = m_scrollView->viewport()->mapFromGlobal(event->globalPosition());
  pinchBy(std::pow(kWheelZoomStep, delta / 120.0), at, at);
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
  m_pressTimestamp = event->timestamp();
  m_dragging = false;
  m_paging = false;
  m_pinched = false;
  event->accept();
}

void ScanPicArrayCell::mouseMoveEvent(QMouseEvent* event) {
  const QPointF pos = event->globalPosition();
  if (m_pinched) {
    m_lastPos = pos;
    return;
  }
  // A zoomed picture is dragged any way; a whole one only sideways, to page.
  const QPointF moved = pos - m_pressPos;
  if (!m_dragging && (m_zoom > kMinZoom ? moved.manhattanLength() : qAbs(moved.x())) > 10) {
    m_dragging = true;
    m_paging = m_zoom <= kMinZoom;
    if (m_paging && onDragBegin) onDragBegin(m_pressPos.x(), m_pressTimestamp);
  }
  if (m_dragging) {
    if (m_paging) {
      if (onDrag) onDrag(pos.x(), event->timestamp());
    } else {
      // A zoomed picture moves under the finger; the pager stays.
      QScrollBar* h = m_scrollView->horizontalScrollBar();
      QScrollBar* v = m_scrollView->verticalScrollBar();
      h->setValue(h->value() - qRound(pos.x() - m_lastPos.x()));
      v->setValue(v->value() - qRound(pos.y() - m_lastPos.y()));
    }
  }
  m_lastPos = pos;
}

void ScanPicArrayCell::mouseReleaseEvent(QMouseEvent* event) {
  if (m_dragging) {
    m_dragging = false;
    if (m_paging && onDragEnd) onDragEnd(event->globalPosition().x(), event->timestamp());
    m_paging = false;
    return;
  }
  if (m_pinched) return;
  Scheduler& scheduler = Scheduler::instance();
  if (m_pendingSingle && scheduler.isPending(m_pendingSingle)) {
    // The second tap: a zoom, never also a full-screen toggle.
    scheduler.cancel(m_pendingSingle);
    m_pendingSingle = 0;
    // The image view is resized rather than scaled: its points are zoomed ones.
    doubleTapHandle(m_imageView->mapFrom(this, event->position()) / m_zoom);
    return;
  }
  m_pendingSingle = scheduler.after(QApplication::doubleClickInterval(), [this] {
    m_pendingSingle = 0;
    if (onSingleTap) onSingleTap();
  }, this);
}
