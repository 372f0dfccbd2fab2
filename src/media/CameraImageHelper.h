#pragma once

#include "platform/camera/CaptureDevice.h"
#include "platform/camera/VideoPreviewLayer.h"
#include "platform/photos/OrientedImage.h"

#include <QLabel>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QRectF>

class AVHelperDelegate;

namespace platform {
class CaptureDeviceInput;
class CaptureSession;
class Fader;
class StillImageOutput;
struct StillPhoto;
}  // namespace platform

// The in-app camera's capture: one session with one camera (the front one at first), a JPEG
// still output, a preview that fills the view it is embedded in, tap to focus and expose with
// a focus cursor, the swap between the cameras and the still shot, which is cropped to the area
// the screen shows and handed to the delegate off the main thread.
class CameraImageHelper : public QObject {
  Q_OBJECT
public:
  static constexpr int kFocusCursorSide = 80;
  static constexpr int kFocusCursorMs = 1000;
  // The screen area the shot keeps, in the preview layer's coordinates: (0, 44, W, H − 99).
  static constexpr int kCropTop = 44;
  static constexpr int kCropHeightLoss = 99;

  explicit CameraImageHelper(QObject* parent = nullptr);
  ~CameraImageHelper() override;
  // A shared helper, made on first call; no screen uses it.
  static CameraImageHelper& ShareInstance();

  // The delegate may be cleared at any time; a shot completing on its worker then tells nobody
  // (clearing waits for a delegate call under way to finish).
  void setDelegate(AVHelperDelegate* delegate);
  AVHelperDelegate* delegate() const;

  platform::CaptureSession* session() const { return m_session; }
  platform::VideoPreviewLayer* preview() const { return m_preview; }
  platform::StillImageOutput* captureOutput() const { return m_captureOutput; }
  platform::CaptureDevice* frontFacingCameraDevice() const { return m_front; }
  platform::CaptureDevice* backFacingCameraDevice() const { return m_back; }
  platform::CaptureDeviceInput* facingCameraDeviceInput() const { return m_input; }
  QLabel* focusCursor() const { return m_focusCursor; }
  int g_orientation() const { return m_orientation; }
  // The last shot after the crop.
  platform::OrientedImage image() const;

  void embedPreviewInView(QWidget* host, QWidget* root);
  void changePreviewOrientation(int interfaceOrientation);
  void startRunning();
  void stopRunning();
  void swapFrontAndBackCameras();
  void modifyWhiteBalance(int mode);
  // A tap at `point` in the host view.
  void tapToAutoFocus(const QPointF& point);
  void autoFocusAtPoint(const QPointF& point);
  void setExposureMode(int mode, const QPointF& atPoint, platform::CaptureDevice* withDevice);
  void setFocusCursorWithPoint(const QPointF& point);
  void captureStillImage();

  // The shot cut to the screen's area (see kCropTop); needs the preview, so the main thread.
  platform::OrientedImage cropImageUsingPreviewBounds(const platform::OrientedImage& image) const;
  // The same cut with the area already worked out, for any thread.
  static platform::OrientedImage cropImage(const platform::OrientedImage& image, const QRectF& normalisedArea);
  // The area a shot keeps, normalised in the camera's stored picture.
  QRectF cropArea() const;
  static QString stringForFocusMode(int mode);

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void initalize();
  void captureImage();
  void observeFocus(platform::CaptureDevice* device);
  platform::CaptureDevice* currentDevice() const;
  // Worker thread: decode, cut, tell the delegate.
  void finishShot(const platform::StillPhoto& photo, const QRectF& area, int position);

  platform::CaptureSession* m_session = nullptr;
  QPointer<platform::VideoPreviewLayer> m_preview;
  platform::StillImageOutput* m_captureOutput = nullptr;
  platform::CaptureDevice* m_front = nullptr;
  platform::CaptureDevice* m_back = nullptr;
  platform::CaptureDeviceInput* m_input = nullptr;
  QPointer<QWidget> m_host;
  QPointer<QLabel> m_focusCursor;
  platform::Fader* m_cursorFader = nullptr;
  platform::Scheduler::TimerId m_cursorShrink = 0;
  int m_orientation = 0;

  mutable QMutex m_delegateMutex;  // held while the delegate is called or changed
  AVHelperDelegate* m_delegate = nullptr;
  mutable QMutex m_imageMutex;
  platform::OrientedImage m_image;
};
