/*
 * Runs the in-app camera screen on top of CameraImageHelper. Its views are made lazily by their
 * getters and arranged once in viewDidLoad and configureInterFace; the helper runs only while the
 * screen shows, and the volume keys are captured as a shutter while it appears. A shot comes back
 * through the AVHelperDelegate callbacks on a worker and is turned there for the front camera. On
 * the main thread it then dims the screen briefly and is saved to the camera's album, after which
 * the album thumbnail reloads. For a selfie light, the brightness slider sends intensity commands
 * over Bluetooth and shows a short-lived label.
 */
#include "media/MyTesmaCameraVC.h"

#include "app/AppConfig.h"
#include "common/CustomNav.h"
#include "common/Helpers.h"
#include "device/CBCentralSignleton.h"
#include "media/CameraImageHelper.h"
#include "media/PhotoBrowserVC.h"
#include "platform/camera/CaptureSession.h"
#include "platform/camera/VolumeButtons.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/photos/PhotoLibrary.h"
#include "platform/photos/JpegCodec.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Fader.h"
#include "platform/ui/Image.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Window.h"

#include <QMouseEvent>
#include <QPointer>
#include <QThreadPool>

#include <cmath>

using namespace platform;

namespace {
constexpr int kW = Window::kWidth;
constexpr int kH = Window::kHeight;
constexpr int kBarTop = 44;
// The slider's integer range; each value is divided by it to give a float from 0 to 1.
constexpr int kSliderSteps = 1000;
// A frame far outside the window, so the volume view is never seen.
const QRect kVolumeViewFrame(-1000, -100, 100, 100);

// A label that reports clicks, for the album thumbnail.
class TapLabel : public QLabel {
public:
  using QLabel::QLabel;
  std::function<void()> onTap;

protected:
  // Fires only for a left release that is still inside the label, so a press dragged off it does
  // nothing.
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && onTap) onTap();
  }
};
}  // namespace

MyTesmaCameraVC::MyTesmaCameraVC(QObject* parent) : BaseViewController(parent) {}

MyTesmaCameraVC::~MyTesmaCameraVC() {
  // A shot finishing on its worker must find no delegate from here on.
  if (m_cameraHelper) m_cameraHelper->setDelegate(nullptr);
  NotificationCenter::defaultCenter().removeObserver(this);
}

// --- Views, each made on first read ------------------------------------------------------

QWidget* MyTesmaCameraVC::pickerCameraView() {
  // Made on first call as a child of view(), below the 44-pixel bar and H − 99 tall; later calls
  // return the same widget.
  if (!m_pickerCameraView) {
    m_pickerCameraView = new QWidget(view());
    m_pickerCameraView->setObjectName("pickerCameraView");
    m_pickerCameraView->setGeometry(0, kBarTop, kW, kH - 99);
    m_pickerCameraView->setAttribute(Qt::WA_StyledBackground);
    m_pickerCameraView->setStyleSheet("background: black;");
  }
  return m_pickerCameraView;
}

QWidget* MyTesmaCameraVC::showImageView() {
  if (!m_showImageView) {
    // The preview view's bounds placed in the screen's view: (0, 0, W, H − 99).
    m_showImageView = new QWidget(view());
    m_showImageView->setObjectName("showImageView");
    m_showImageView->setGeometry(0, 0, kW, kH - 99);
    m_showImageView->setAttribute(Qt::WA_StyledBackground);
    // Mouse-transparent so taps pass through the dimming layer to the preview beneath.
    m_showImageView->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_showImageView->setStyleSheet("background: rgba(0, 0, 0, 204);");
    // The fader starts at 0, so the layer stays invisible until blink.
    m_blinkFader = new Fader(m_showImageView);
    m_blinkFader->setOpacity(0);
  }
  return m_showImageView;
}

QWidget* MyTesmaCameraVC::BottomView() {
  if (!m_bottomView) {
    m_bottomView = new QWidget(view());
    m_bottomView->setObjectName("BottomView");
    m_bottomView->setGeometry(0, kH - kBottomBarHeight, kW, kBottomBarHeight);
    m_bottomView->setAttribute(Qt::WA_StyledBackground);
    m_bottomView->setStyleSheet("background: rgb(244, 84, 150);");
  }
  return m_bottomView;
}

QPushButton* MyTesmaCameraVC::takeButton() {
  if (!m_takeButton) {
    m_takeButton = CustomNav::iconButton("camera_take_btn", 37);
    m_takeButton->setObjectName("takeButton");
    // Centres the 37-pixel button: W / 2 − 18.5, rounded.
    m_takeButton->setGeometry(qRound(kW / 2.0 - 18.5), 9, 37, 37);
    connect(m_takeButton, &QPushButton::clicked, this, [this] { takeButtonClick(); });
  }
  return m_takeButton;
}

QPushButton* MyTesmaCameraVC::toggleButton() {
  if (!m_toggleButton) {
    m_toggleButton = CustomNav::iconButton("camera_toggle", 26);
    m_toggleButton->setObjectName("toggleButton");
    connect(m_toggleButton, &QPushButton::clicked, this, [this] { toggleButtonClick(); });
    // The first call also installs the button as the bar's right item.
    navigationItem()->setRightBarButtonItem(BarButtonItem::withView(m_toggleButton));
  }
  return m_toggleButton;
}

QLabel* MyTesmaCameraVC::albumImageView() {
  if (!m_albumImageView) {
    // Made without a parent; configureInterFace moves it into the bottom bar.
    auto* label = new TapLabel;
    label->setObjectName("albumImageView");
    label->setGeometry(20, 9, 37, 37);
    label->setAlignment(Qt::AlignCenter);
    label->onTap = [this] { albumButtonClick(); };
    m_albumImageView = label;
  }
  return m_albumImageView;
}

QPushButton* MyTesmaCameraVC::lightChangedBtn() {
  if (!m_lightChangedBtn) {
    m_lightChangedBtn = CustomNav::iconButton("camera_light_btn", 37);
    m_lightChangedBtn->setObjectName("lightChangedBtn");
    m_lightChangedBtn->setGeometry(kW - 50, 9, 37, 37);
    // Hidden until configureInterFace finds that the product is a selfie light.
    m_lightChangedBtn->hide();
    connect(m_lightChangedBtn, &QPushButton::clicked, this, [this] { lightChangedBtnClick(); });
  }
  return m_lightChangedBtn;
}

QSlider* MyTesmaCameraVC::lightSlider() {
  if (!m_lightSlider) {
    // (W − 80, H − 110, 100, 10) turned by −90° about its centre: a 10 × 100 upright bar centred
    // at (W − 30, H − 105), minimum at the bottom.
    m_lightSlider = new QSlider(Qt::Vertical, view());
    m_lightSlider->setObjectName("lightSlider");
    m_lightSlider->setGeometry(kW - 35, kH - 155, 10, 100);
    m_lightSlider->setRange(0, kSliderSteps);
    m_lightSlider->setStyleSheet(
        "QSlider { background: transparent; }"
        "QSlider::groove:vertical { width: 4px; background: rgba(255, 255, 255, 90); }"
        "QSlider::sub-page:vertical { background: transparent; }"
        "QSlider::add-page:vertical { border-image: url(" + Image::resourcePath("camera_slide_track") + "); }"
        "QSlider::handle:vertical { height: 10px; margin: 0 -3px; border-image: url(" +
        Image::resourcePath("camera_slide_thumb") + "); }");
    // Hidden until the light button shows it.
    m_lightSlider->hide();
    connect(m_lightSlider, &QSlider::valueChanged, this,
            [this](int v) { changedSlideValue(float(v) / float(kSliderSteps)); });
    connect(m_lightSlider, &QSlider::sliderReleased, this, [this] {
      // A label that ran out during the drag goes its 2 s after the finger lifts.
      if (!m_expiryWaitsForRelease) return;
      m_expiryWaitsForRelease = false;
      Scheduler::instance().cancel(m_labelTimer);
      m_labelTimer = Scheduler::instance().after(kLabelMs, [this] { expireBrightnessLabel(); }, this);
    });
  }
  return m_lightSlider;
}

QWidget* MyTesmaCameraVC::myVolumeView() {
  if (!m_myVolumeView) {
    m_myVolumeView = new QWidget(view());
    m_myVolumeView->setObjectName("myVolumeView");
    m_myVolumeView->setGeometry(kVolumeViewFrame);
  }
  return m_myVolumeView;
}

QLabel* MyTesmaCameraVC::brightnessLabel() const {
  // Finds the label by its tag property among the view's direct children, so a label made by
  // showBrightnessToast is found again; null when there is none or no view yet.
  if (!isViewLoaded()) return nullptr;
  for (QLabel* l : const_cast<MyTesmaCameraVC*>(this)->view()->findChildren<QLabel*>(Qt::FindDirectChildrenOnly))
    if (l->property("tag").toInt() == kLabelTag) return l;
  return nullptr;
}

// 0 before the dimming layer exists.
qreal MyTesmaCameraVC::showImageAlpha() const { return m_blinkFader ? m_blinkFader->opacity() : 0; }

// --- Load and appearance -----------------------------------------------------------------

void MyTesmaCameraVC::viewDidLoad() {
  BaseViewController::viewDidLoad();
  configureInterFace();
  m_cameraHelper = new CameraImageHelper(this);
  // Set before the preview is embedded and the session starts, so every shot has a receiver.
  m_cameraHelper->setDelegate(this);
  m_cameraHelper->embedPreviewInView(pickerCameraView(), view());
  m_cameraHelper->changePreviewOrientation(1);  // the app runs in portrait
  // Raised over the preview in order: dimming layer, then bottom bar, then the slider last so it
  // stays on top.
  showImageView()->raise();
  BottomView()->raise();
  {
    // Signals are blocked so setting full scale neither sends a light command nor shows a label.
    const QSignalBlocker quiet(lightSlider());
    lightSlider()->setValue(kSliderSteps);
  }
  lightSlider()->raise();
  // Matches the slider's full scale (1000 gives 100), so the first move sends only when its
  // intensity differs.
  m_currentBrightness = 100;
  NotificationCenter::defaultCenter().addObserver(this, VolumeButtons::kVolumeDidChangeNotification,
                                                  [this](const QVariant& info) { volumeChanged(info); });
  // Makes the off-screen volume view before any key press needs it.
  myVolumeView();
}

void MyTesmaCameraVC::configureInterFace() {
  pickerCameraView();
  showImageView();
  toggleButton();
  takeButton()->setParent(BottomView());
  albumImageView()->setParent(BottomView());
  lightChangedBtn()->setParent(BottomView());
  takeButton()->show();
  albumImageView()->show();
  lightSlider();
  // Matches the slider's hidden state, so the first tap on the light button shows it.
  m_isHideSlider = true;

  const QString serial = AppConfig::shareInstance().getCurrentDeviceSerialNum();
  // An empty serial skips the analysis and counts as unknown, which falls to the last branch.
  const ProductKind kind = serial.isEmpty() ? product::kUnknown : Helpers::analyzedSerailReturnProduct(serial);
  if (!serial.isEmpty() && kind == product::kMirror) {
    setTitleImage("home_nav_title");
    lightChangedBtn()->hide();
  } else if (!serial.isEmpty() && kind == product::kSelfieLight) {
    setTitleImage("nav_zerf");
    lightChangedBtn()->show();
  } else {
    setTitleImage("nav_kelvor");
    lightChangedBtn()->hide();
  }

  // Only failure is logged; success needs nothing here.
  Helpers::createAlbumWithName(kAlbumTitle, nullptr, [](const QString&) { qCInfo(lcMedia) << "创建相册失败"; }, this);
}

void MyTesmaCameraVC::viewWillAppear(bool animated) {
  BaseViewController::viewWillAppear(animated);
  // Restarted each time the screen appears, since viewDidDisappear stops it.
  if (m_cameraHelper) m_cameraHelper->startRunning();
  // The volume keys are the shutter only while the camera shows; elsewhere they are the system's.
  VolumeButtons::instance().captureKeys(view());
  // Reloaded on every appearance, so the thumbnail follows any change to the album while the
  // screen was away.
  reloadAlbumButtonBackground();
}

void MyTesmaCameraVC::viewWillDisappear(bool animated) {
  BaseViewController::viewWillDisappear(animated);
  VolumeButtons::instance().releaseKeys(view());
}

void MyTesmaCameraVC::viewDidDisappear(bool animated) {
  BaseViewController::viewDidDisappear(animated);
  if (m_cameraHelper) m_cameraHelper->stopRunning();
}

void MyTesmaCameraVC::leftButtonHandle(QObject* sender) {
  Q_UNUSED(sender);
  if (NavigationController* nav = navigationController()) nav->popViewControllerAnimated(true);
}

// --- Actions -----------------------------------------------------------------------------

void MyTesmaCameraVC::toggleButtonClick() {
  if (m_cameraHelper) m_cameraHelper->swapFrontAndBackCameras();
}

void MyTesmaCameraVC::takeButtonClick() {
  if (m_cameraHelper) m_cameraHelper->captureStillImage();
}

void MyTesmaCameraVC::albumButtonClick() {
  if (NavigationController* nav = navigationController()) nav->pushViewController(new PhotoBrowserVC, true);
}

void MyTesmaCameraVC::lightChangedBtnClick() {
  // Flips visibility from the flag, then flips the flag so the two stay matched.
  lightSlider()->setHidden(!m_isHideSlider);
  m_isHideSlider = !m_isHideSlider;
}

int MyTesmaCameraVC::intensityForValue(float value) {
  // The float a slider reports lands a hair below or above the decimal it stands for (0.545 is
  // 0.54500002, 0.565 is 0.56499999); a ten-thousandth settles it so halves always round up.
  const long i = std::lround(double(value) * 100.0 + 1e-4);
  // For example, 0.545 gives 54.500002 + 0.0001, which rounds to 55; the result is clamped to
  // 0–100 whatever float arrives.
  return int(qBound(0L, i, 100L));
}

void MyTesmaCameraVC::changedSlideValue(float value) {
  const int i = intensityForValue(value);
  // A move that keeps the same rounded intensity sends nothing; the value is stored either way.
  if (i != m_currentBrightness) {
    CBCentralSignleton::shareCentralManagerSignleton().sendChangeLightCommand(m_currentLight, i);
    // An existing label is updated in place without restarting its expiry timer; otherwise a new
    // label is made with a timer of its own.
    if (QLabel* label = brightnessLabel())
      setBrightnessText(label, i);
    else
      showBrightnessToast(i);
  }
  m_currentBrightness = i;
}

void MyTesmaCameraVC::showBrightnessToast(int intensity) {
  QWidget* v = view();
  auto* label = new QLabel(v);
  label->setProperty("tag", kLabelTag);
  label->setObjectName("brightnessLabel");
  label->setTextFormat(Qt::PlainText);
  label->setAlignment(Qt::AlignCenter);
  QFont f = label->font();
  f.setPixelSize(16);
  label->setFont(f);
  // White on a dark backing of its own: the preview beneath may be anything, white included.
  label->setStyleSheet("color: white; background: rgba(0, 0, 0, 179); border-radius: 12px;");
  setBrightnessText(label, intensity);
  label->setAttribute(Qt::WA_TransparentForMouseEvents);
  label->show();
  label->raise();
  // Any earlier timer is cancelled, so only this label's expiry runs.
  Scheduler::instance().cancel(m_labelTimer);
  m_expiryWaitsForRelease = false;
  m_labelTimer = Scheduler::instance().after(kLabelMs, [this] { expireBrightnessLabel(); }, this);
}

void MyTesmaCameraVC::setBrightnessText(QLabel* label, int intensity) {
  label->setText(QString("亮度：%1％").arg(intensity));
  // The backing hugs the text, centred on the screen, at the label's height.
  const int width = label->fontMetrics().horizontalAdvance(label->text()) + 2 * 12;
  // Placed 32 pixels above the view's middle, 24 pixels tall.
  label->setGeometry((kW - width) / 2, view()->height() / 2 - 32, width, 24);
}

void MyTesmaCameraVC::expireBrightnessLabel() {
  // The timer has fired, so its id is dropped before anything can cancel it.
  m_labelTimer = 0;
  if (m_lightSlider && m_lightSlider->isSliderDown()) {
    m_expiryWaitsForRelease = true;  // hiding the slider under a finger would end the drag
    return;
  }
  // With the label gone, the next change makes a fresh one with a new timer.
  if (QLabel* label = brightnessLabel()) delete label;
  // The slider hides with the label, and the flag follows so the light button shows it next.
  lightSlider()->hide();
  m_isHideSlider = true;
}

void MyTesmaCameraVC::volumeChanged(const QVariant& info) {
  // Only explicit volume presses count; volume changes for any other reason are ignored.
  if (info.toMap().value(VolumeButtons::kReasonKey).toString() != VolumeButtons::kExplicitVolumeChange) return;
  // Only the camera the user sees takes a shot: not one covered by the album, not a stopped one.
  if (!isVisible() || !m_cameraHelper || !m_cameraHelper->session()->isRunning()) return;
  // Put back off-screen on every press.
  myVolumeView()->setGeometry(kVolumeViewFrame);
  m_cameraHelper->captureStillImage();
}

// --- Shots -------------------------------------------------------------------------------

OrientedImage MyTesmaCameraVC::rotateUIImage(const OrientedImage& image) {
  // A null image is returned unchanged.
  if (image.isNull()) return image;
  // Rows and columns swap, which for a shot stored a quarter turn from upright (as a phone's
  // are) is the upright picture mirrored; a bitmap stored upright gets the same mirrored
  // upright picture rather than a stretched one.
  if (image.orientation() == OrientedImage::Right) return OrientedImage(JpegCodec::transposed(image.bitmap()));
  return OrientedImage(image.uprightBitmap().mirrored(true, false));
}

void MyTesmaCameraVC::didFinishedCapture(const OrientedImage& image, int cameraPosition) {
  // On the capture's worker: the turn runs here, views and the save request on the main thread.
  const OrientedImage shot = cameraPosition == 2 ? rotateUIImage(image) : image;
  // Queued to this object's thread; the lambda keeps its own copy of the shot.
  QMetaObject::invokeMethod(this, [this, shot] {
    blink();
    saveShot(shot);
  }, Qt::QueuedConnection);
}

void MyTesmaCameraVC::foucusStatus(const QString& status) {
  qCInfo(lcMedia).noquote() << QString("foucus status:%1").arg(status);
}

void MyTesmaCameraVC::blink() {
  showImageView();
  m_blinkFader->stop();
  m_blinkFader->setOpacity(1.0);
  Scheduler::instance().cancel(m_blinkTimer);
  // The layer holds full opacity for kBlinkDelayMs, then fades over kBlinkMs; a new shot restarts
  // both steps.
  m_blinkTimer = Scheduler::instance().after(kBlinkDelayMs, [this] {
    m_blinkTimer = 0;
    m_blinkFader->fadeTo(0.0, kBlinkMs);
  }, this);
}

void MyTesmaCameraVC::saveShot(const OrientedImage& image) {
  PhotoLibrary::instance().saveImage(
      image.bitmap(), OrientedImage::toExif(image.orientation()), kAlbumTitle,
      [this](const QString& url, const QString& error) {
        // An empty URL marks failure; the error is logged, the user is alerted and shotFailed is
        // emitted.
        if (url.isEmpty()) {
          qCInfo(lcMedia).noquote() << QString("保存照片到指定相簿错误-->>%1").arg(error);
          // The blink said "taken"; the user must learn that the photo is not in the album.
          AlertController::show(QStringLiteral("提示"), QStringLiteral("照片保存失败"), {QStringLiteral("OK")});
          emit shotFailed(error);
          return;
        }
        // Reloaded only on success, so the thumbnail shows the new photo.
        reloadAlbumButtonBackground();
        emit shotSaved(url);
      },
      this);
}

// --- Album thumbnail -----------------------------------------------------------------------

void MyTesmaCameraVC::reloadAlbumButtonBackground() {
  getPosterImageForAlbumNamed(kAlbumTitle, [this](const QImage& picture, bool isDefault) {
    showThumbnail(picture, isDefault);
  });
}

void MyTesmaCameraVC::getPosterImageForAlbumNamed(const QString& name,
                                                  std::function<void(const QImage&, bool)> completion) {
  Q_UNUSED(name);  // the camera's own album is meant, whatever the caller names
  PhotoLibrary& library = PhotoLibrary::instance();
  // Lists the camera album's asset URLs; the last one listed supplies the poster.
  library.assetUrls(
      kAlbumTitle,
      [this, completion, &library](const QStringList& urls) {
        if (urls.isEmpty()) {
          // An empty album falls back to the camera_album picture, flagged as default so it is
          // shown unscaled.
          completion(Image::named("camera_album").toImage(), true);
          return;
        }
        library.assetForUrl(
            urls.last(),
            [this, completion](const std::optional<PhotoAsset>& asset) {
              // With no asset, the thumbnail stays as it is.
              if (!asset) return;
              // The thumbnail may need a decode of the full photo: off the main thread.
              QPointer<MyTesmaCameraVC> self(this);
              const PhotoAsset a = *asset;
              QThreadPool::globalInstance()->start([a, self, completion] {
                const QImage thumb = a.thumbnail();
                // Posted back through the Scheduler; the QPointer drops the result if the screen
                // is gone by then.
                Scheduler::instance().post([self, thumb, completion] {
                  if (self) completion(thumb, false);
                });
              });
            },
            [](const QString& error) { qCInfo(lcMedia).noquote() << QString("fullScreenImage-->%1").arg(error); },
            this);
      },
      [](const QString& error) { qCInfo(lcMedia).noquote() << QString("fullScreenImage-->%1").arg(error); }, this);
}

void MyTesmaCameraVC::showThumbnail(const QImage& picture, bool isDefault) {
  QLabel* v = albumImageView();
  // Records whether the thumbnail is the default picture or a photo from the album.
  m_thumbnailIsDefault = isDefault;
  if (isDefault) {
    v->setPixmap(QPixmap::fromImage(picture));  // centred at its own size
    return;
  }
  // Aspect fill: the picture covers the square, the overflow cut off evenly.
  const QPixmap filled = QPixmap::fromImage(picture).scaled(v->size(), Qt::KeepAspectRatioByExpanding,
                                                            Qt::SmoothTransformation);
  // Cuts the centre: for example, a picture scaled to 37 × 55 gives a y offset of (55 − 37) / 2 =
  // 9, keeping rows 9 to 45.
  v->setPixmap(filled.copy((filled.width() - v->width()) / 2, (filled.height() - v->height()) / 2, v->width(),
                           v->height()));
}
