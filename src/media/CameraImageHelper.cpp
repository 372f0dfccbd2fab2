/*
 * Drives one capture session for the in-app camera. The constructor registers a shared HelperLink
 * for the helper and builds the session with the front camera and a still output.
 * embedPreviewInView puts the preview and a focus cursor into a host widget and filters its taps,
 * which set focus and exposure and animate the cursor. captureImage reads the crop area and camera
 * position on the main thread and asks the output for a still. The still's completion runs on a
 * worker and reaches finishShot only through the link, whose mutex lets the destructor wait for a
 * hand-over and then cut it off; finishShot decodes, crops, stores the image and calls the
 * delegate.
 */
#include "media/CameraImageHelper.h"

#include "media/AVHelperDelegate.h"
#include "common/UIImageCrop.h"
#include "platform/camera/CameraGeometry.h"
#include "platform/camera/CaptureDeviceInput.h"
#include "platform/camera/CaptureSession.h"
#include "platform/camera/StillImageOutput.h"
#include "platform/camera/VideoPreviewLayer.h"
#include "platform/foundation/Log.h"
#include "platform/ui/Fader.h"
#include "platform/ui/Image.h"
#include "platform/ui/Window.h"

#include <QMouseEvent>

#include <memory>

using namespace platform;

namespace {
// What a shot's completion on a worker reaches the helper through; cleared when the helper goes.
struct HelperLink {
  // Held by a completion while it calls into the helper, and by the destructor while it clears
  // helper, so the two never overlap.
  QMutex mutex;
  CameraImageHelper* helper = nullptr;
};
// Keyed by helper address; each completion holds its own shared_ptr, so the link outlives both the
// map entry and the helper.
QHash<const CameraImageHelper*, std::shared_ptr<HelperLink>>& links() {
  static QHash<const CameraImageHelper*, std::shared_ptr<HelperLink>> map;  // main thread only
  return map;
}
}  // namespace

CameraImageHelper::CameraImageHelper(QObject* parent) : QObject(parent) {
  // Registered before initalize, so the link exists before any shot can be requested.
  auto link = std::make_shared<HelperLink>();
  link->helper = this;
  links().insert(this, link);
  initalize();
}

CameraImageHelper::~CameraImageHelper() {
  // take removes the map entry; a completion's copy keeps the link alive with a null helper, so a
  // still that arrives late is dropped.
  if (const auto link = links().take(this)) {
    QMutexLocker lock(&link->mutex);  // waits for a shot being handed over
    link->helper = nullptr;
  }
  if (m_session) m_session->stopRunning();
}

CameraImageHelper& CameraImageHelper::ShareInstance() {
  static CameraImageHelper* shared = new CameraImageHelper;  // kept for the process
  return *shared;
}

void CameraImageHelper::setDelegate(AVHelperDelegate* delegate) {
  // The same lock is held while a worker calls the delegate, so a change waits for that call to
  // return.
  QMutexLocker lock(&m_delegateMutex);
  m_delegate = delegate;
}

AVHelperDelegate* CameraImageHelper::delegate() const {
  QMutexLocker lock(&m_delegateMutex);
  return m_delegate;
}

OrientedImage CameraImageHelper::image() const {
  QMutexLocker lock(&m_imageMutex);
  return m_image;
}

void CameraImageHelper::initalize() {
  m_session = new CaptureSession(this);
  m_session->setSessionPreset(CaptureSession::Preset::Photo);
  // Every device whose position is not Back is taken as the front camera; with several of a kind,
  // the last one listed wins.
  for (CaptureDevice* device : CaptureDevice::devices(this)) {
    if (device->position() == CaptureDevice::Position::Back)
      m_back = device;
    else
      m_front = device;
  }
  // observeFocus ignores a null device, so a missing camera only means no focus reports from it.
  observeFocus(m_back);
  observeFocus(m_front);
  // The session starts on the front camera; if no input is made or it is refused, the helper is
  // left without a still output, and captureImage then declines every shot.
  m_input = CaptureDeviceInput::deviceInputWithDevice(m_front, nullptr, this);
  if (!m_input) return;
  if (!m_session->canAddInput(m_input)) {
    qCInfo(lcMedia) << "session can't addInput";
    return;
  }
  m_session->addInput(m_input);
  m_captureOutput = new StillImageOutput(this);
  if (m_session->canAddOutput(m_captureOutput)) {
    m_session->addOutput(m_captureOutput);
    modifyWhiteBalance(2);
  } else {
    qCInfo(lcMedia) << "session can't addOutPut";
  }
}

void CameraImageHelper::observeFocus(CaptureDevice* device) {
  if (!device) return;
  connect(device, &CaptureDevice::adjustingFocusChanged, this, [this](bool adjusting) {
    // Adjusting maps to mode 1, "Auto", and settling maps to 0, "Locked"; "Continuous" is never
    // reported from here.
    const QString status = stringForFocusMode(adjusting ? 1 : 0);
    // The delegate is read and called under the same mutex setDelegate takes.
    QMutexLocker lock(&m_delegateMutex);
    if (m_delegate) m_delegate->foucusStatus(status);
  });
}

// Follows whichever input is in the session now, so it tracks swaps; null before any input exists.
CaptureDevice* CameraImageHelper::currentDevice() const { return m_input ? m_input->device() : nullptr; }

void CameraImageHelper::embedPreviewInView(QWidget* host, QWidget* root) {
  Q_UNUSED(root);
  if (!m_session || !host) return;
  m_host = host;
  // The preview is a child of host, sized to host's rect at this moment and lowered beneath host's
  // other children.
  m_preview = new VideoPreviewLayer(m_session, host);
  m_preview->setObjectName("preview");
  m_preview->setVideoGravity(VideoPreviewLayer::Gravity::ResizeAspectFill);
  m_preview->setGeometry(host->rect());
  m_preview->lower();
  m_preview->show();
  m_focusCursor = new QLabel(host);
  m_focusCursor->setObjectName("focusCursor");
  m_focusCursor->setPixmap(Image::named("camera_focus_red"));
  m_focusCursor->setScaledContents(true);
  // Placed at a fixed spot but kept invisible by the fader until a tap moves it; it ignores the
  // mouse, so taps pass through to the preview.
  m_focusCursor->setGeometry(100, 100, kFocusCursorSide, kFocusCursorSide);
  m_focusCursor->setAttribute(Qt::WA_TransparentForMouseEvents);
  m_cursorFader = new Fader(m_focusCursor);
  m_cursorFader->setOpacity(0);
  m_focusCursor->show();
  // Both widgets are filtered because the preview covers host and may receive the click itself.
  host->installEventFilter(this);
  m_preview->installEventFilter(this);
}

bool CameraImageHelper::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonRelease && m_host && (watched == m_host || watched == m_preview)) {
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() == Qt::LeftButton) {
      // A click on the preview is mapped into host coordinates, so the focus point and the cursor
      // share one space.
      const QPointF inHost = watched == m_host ? mouse->position()
                                               : QPointF(m_preview->mapTo(m_host, mouse->position().toPoint()));
      tapToAutoFocus(inHost);
      return true;
    }
  }
  return QObject::eventFilter(watched, event);
}

void CameraImageHelper::changePreviewOrientation(int interfaceOrientation) {
  if (!m_preview) return;
  switch (interfaceOrientation) {
    // Only values 1 to 4 change the stored m_orientation; any other value leaves it as it was.
    case 1: m_orientation = 3; break;
    case 2: m_orientation = 2; break;
    case 3: m_orientation = 0; break;
    case 4: m_orientation = 1; break;
    default: break;
  }
}

void CameraImageHelper::startRunning() {
  if (m_session) m_session->startRunning();
}

void CameraImageHelper::stopRunning() {
  if (m_session) m_session->stopRunning();
}

void CameraImageHelper::swapFrontAndBackCameras() {
  // All changes between begin and commit apply to the session together.
  m_session->beginConfiguration();
  m_session->setSessionPreset(CaptureSession::Preset::Photo);
  CaptureDeviceInput* old = m_input;
  m_session->removeInput(old);
  // From the front camera the swap goes to the back one, from any other input to the front one,
  // and with no input at all to the back one.
  CaptureDevice* next = old && old->device() == m_front ? m_back : (old ? m_front : m_back);
  QString error;
  CaptureDeviceInput* input = CaptureDeviceInput::deviceInputWithDevice(next, &error, this);
  if (!input || !m_session->canAddInput(input)) {
    // The camera in use stays: a refused swap must not leave the preview without a camera.
    if (!input)
      qCInfo(lcMedia).noquote() << QString("Error=%1").arg(error);
    else
      qCInfo(lcMedia) << "session can't addInput";
    // The refused input is deleted (deleting null does nothing) and the old one is put back, so
    // m_input still names the input in use.
    delete input;
    if (old) m_session->addInput(old);
    m_session->commitConfiguration();
    return;
  }
  m_session->addInput(input);
  m_input = input;
  // deleteLater releases the old input after the current event finishes rather than at once.
  if (old) old->deleteLater();
  modifyWhiteBalance(2);
  m_session->commitConfiguration();
}

void CameraImageHelper::modifyWhiteBalance(int mode) {
  CaptureDevice* device = currentDevice();
  if (!device || !device->isWhiteBalanceModeSupported(mode)) return;
  if (device->lockForConfiguration()) {
    device->setWhiteBalanceMode(2);
    device->unlockForConfiguration();
  }
}

void CameraImageHelper::tapToAutoFocus(const QPointF& point) {
  // The preview turns the host point into the device's point of interest; without a preview the
  // origin is used.
  const QPointF q = m_preview ? m_preview->captureDevicePointOfInterestForPoint(point) : QPointF();
  autoFocusAtPoint(q);
  // The cursor is drawn at the raw host point, not the converted one.
  setFocusCursorWithPoint(point);
  setExposureMode(2, q, currentDevice());
}

void CameraImageHelper::autoFocusAtPoint(const QPointF& point) {
  CaptureDevice* device = currentDevice();
  // A point of interest and focus mode 1 must both be supported; otherwise the tap changes no
  // focus.
  if (!device || !device->isFocusPointOfInterestSupported() || !device->isFocusModeSupported(1)) return;
  QString error;
  if (!device->lockForConfiguration(&error)) {
    qCInfo(lcMedia).noquote() << QString("设置聚焦的过程发生错误，错误信息：%1").arg(error);
    return;
  }
  device->setFocusPointOfInterest(point);
  device->setFocusMode(1);
  device->unlockForConfiguration();
}

void CameraImageHelper::setExposureMode(int mode, const QPointF& atPoint, CaptureDevice* withDevice) {
  if (!withDevice || !withDevice->isExposureModeSupported(mode)) return;
  // A device that cannot be locked is left unchanged, with nothing logged.
  if (!withDevice->lockForConfiguration()) return;
  withDevice->setExposurePointOfInterest(atPoint);
  withDevice->setExposureMode(mode);
  withDevice->unlockForConfiguration();
}

void CameraImageHelper::setFocusCursorWithPoint(const QPointF& point) {
  if (!m_focusCursor) return;
  // Shown 1.5 times enlarged, shrinks to its size in a second, then vanishes.
  auto place = [this, point](qreal factor) {
    // Side in pixels: 80 × 1.5 = 120 at the start, back to 80 when the factor reaches 1; the
    // square stays centred on the tap.
    const qreal side = kFocusCursorSide * factor;
    m_focusCursor->setGeometry(QRectF(point.x() - side / 2, point.y() - side / 2, side, side).toRect());
  };
  place(1.5);
  m_cursorFader->stop();
  m_cursorFader->setOpacity(1.0);
  m_focusCursor->raise();
  Scheduler& s = Scheduler::instance();
  // A tap while a shrink is running cancels it, so only one timer ever drives the cursor.
  s.cancel(m_cursorShrink);
  const qint64 start = s.nowMs();
  m_cursorShrink = s.every(Fader::kFrameMs, [this, place, start] {
    // t is elapsed time over kFocusCursorMs, clamped to 1; for example, 500 ms in gives t = 0.5, a
    // factor of 1.25 and a 100-pixel square.
    const qreal t = qMin<qreal>(1.0, qreal(Scheduler::instance().nowMs() - start) / kFocusCursorMs);
    place(1.5 - 0.5 * t);
    if (t < 1.0) return;
    Scheduler::instance().cancel(m_cursorShrink);
    m_cursorShrink = 0;
    // At the end the cursor is hidden by opacity rather than removed, so the next tap reuses it.
    m_cursorFader->setOpacity(0);
  }, m_focusCursor);
}

QRectF CameraImageHelper::cropArea() const {
  if (!m_preview) return {};
  // The screen rect (0, 44, W, H − 99) is turned by the preview into a rect normalised to the
  // camera's picture; without a preview the area is empty.
  const QRectF r(0, kCropTop, Window::kWidth, Window::kHeight - kCropHeightLoss);
  return m_preview->metadataOutputRectOfInterestForRect(r);
}

OrientedImage CameraImageHelper::cropImageUsingPreviewBounds(const OrientedImage& image) const {
  return cropImage(image, cropArea());
}

OrientedImage CameraImageHelper::cropImage(const OrientedImage& image, const QRectF& area) {
  // The normalised area becomes a pixel rect in the bitmap's stored size.
  const QSize stored = image.bitmap().size();
  const QRect pixels = CameraGeometry::pixelRect(area, stored);
  return UIImageCrop::croppedImage(image, pixels);
}

void CameraImageHelper::captureStillImage() { captureImage(); }

void CameraImageHelper::captureImage() {
  CaptureDevice* device = currentDevice();
  // Declines with no still output, no current camera or a session that is not filming; the request
  // is then only logged.
  if (!m_captureOutput || !device || !m_session->isFilming()) {
    qCInfo(lcMedia) << "capture Image Failed WithError";
    return;
  }
  // Everything the shot needs from the screen and the session is read now, on the main thread:
  // a swap or a rotation before the still arrives must not change what this shot is.
  const QRectF area = cropArea();
  const int position = int(device->position() == CaptureDevice::Position::Back ? CaptureDevice::Position::Back
                                                                               : CaptureDevice::Position::Front);
  // The completion gets a copy of the link, never this pointer, so a helper destroyed before the
  // still arrives is never touched.
  const std::shared_ptr<HelperLink> link = links().value(this);
  m_captureOutput->captureStillImageAsynchronously([link, area, position](const StillPhoto& photo, const QString&) {
    if (photo.isNull()) return;  // no picture: nothing further
    QMutexLocker lock(&link->mutex);
    if (link->helper) link->helper->finishShot(photo, area, position);
  });
}

void CameraImageHelper::finishShot(const StillPhoto& photo, const QRectF& area, int position) {
  {
    QMutexLocker lock(&m_imageMutex);
    m_image = OrientedImage();  // the last shot's bitmap goes before the next is decoded
  }
  QString error;
  const QImage bitmap = photo.bitmap(&error);
  // A shot that fails to decode leaves image() empty and tells the delegate nothing.
  if (bitmap.isNull()) {
    qCWarning(lcMedia).noquote() << "the shot did not decode:" << error;
    return;
  }
  // The EXIF orientation travels with the bitmap, and the crop uses the area read when the shot
  // was requested.
  const OrientedImage cut = cropImage(OrientedImage(bitmap, OrientedImage::fromExif(photo.exifOrientation)), area);
  {
    QMutexLocker lock(&m_imageMutex);
    m_image = cut;
  }
  // The delegate is called on this worker, under its mutex, so setDelegate(nullptr) waits for this
  // call to return.
  QMutexLocker lock(&m_delegateMutex);
  if (m_delegate) m_delegate->didFinishedCapture(cut, position);
}

// Any value other than 0, 1 or 2 gives an empty string.
QString CameraImageHelper::stringForFocusMode(int mode) {
  switch (mode) {
    case 0: return QStringLiteral("Locked");
    case 1: return QStringLiteral("Auto");
    case 2: return QStringLiteral("Continuous");
    default: return QString();
  }
}
