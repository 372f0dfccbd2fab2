/*
 * Tests the camera screen end to end against a synthetic camera backend, a simulated selfie-light
 * device and the photo library. Each test pushes the screen onto a fresh navigation stack with
 * open(), drives it through its buttons, slider, volume keys or capture callbacks, and advances
 * time with advance() or waits in real time. Saves are observed through the screen's shotSaved and
 * shotFailed signals and then looked up in the library by URL. The image helpers measure where
 * dark content lies in a preview or saved photo, so framing can be compared without knowing exact
 * pixel values.
 */
#include "media/MyTesmaCameraVC.h"

#include "app/AppConfig.h"
#include "device/LinkTestFixture.h"
#include "media/CameraImageHelper.h"
#include "media/PhotoBrowserVC.h"
#include "platform/camera/CameraPermission.h"
#include "platform/camera/CaptureDeviceInput.h"
#include "platform/camera/CaptureSession.h"
#include "platform/camera/SyntheticFrameSource.h"
#include "platform/camera/VolumeButtons.h"
#include "platform/photos/PhotoLibrary.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Image.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Window.h"
#include "support/Legibility.h"

#include <QDir>
#include <QKeyEvent>
#include <QImageReader>
#include <QPainter>
#include <QTest>

#include <algorithm>
#include <functional>
#include <memory>

using namespace platform;

namespace {
// Every serial in these tests is this id plus a four-character suffix, and the suffix alone
// decides the title and whether the light button shows; world().addOrbix uses the bare id.
const char* kOrbixId = "A1B2C3D4E5F6";

// Holds one window with a navigation controller whose root is a plain screen, so a pushed camera
// can be covered, uncovered or popped.
class CameraScreenTest : public LinkTestFixture {
protected:
  // Runs before each test and leaves a shown window with only the root screen on the stack.
  void SetUp() override {
    LinkTestFixture::SetUp();
    // The backend is chosen before any camera is built; camera permission is granted up front so
    // loading the screen does not stop at a permission prompt.
    qputenv("KELVOR_CAMERA_BACKEND", "synthetic");
    CameraPermission::setAuthorizationStatus(CameraPermission::Status::Authorized);
    win = std::make_unique<Window>();
    win->makeKeyAndVisible();
    nav = new NavigationController(new ViewController);
    win->setRootViewController(nav);
    settle();
  }
  void TearDown() override {
    // Library work is drained before the window goes, so a save still in flight completes while
    // its screen exists.
    PhotoLibrary::instance().waitForWork();
    win.reset();
    settle();
  }

  // Pushes the camera for the current device serial `serial` (empty: none).
  MyTesmaCameraVC* open(const QString& serial = QString()) {
    // The serial is stored before the screen is constructed, so the screen sees it when it loads;
    // an empty string stands for no current device.
    AppConfig::shareInstance().setCurrentDeviceSerialNum(serial);
    auto* camera = new MyTesmaCameraVC;
    camera->setCurrentLight(2);
    nav->pushViewController(camera, false);
    settle();
    return camera;
  }

  // Waits (real time) for `n` saves of the screen to have answered; the answers' URLs.
  QStringList waitForSaves(MyTesmaCameraVC* camera, int n, QStringList* failures = nullptr) {
    // Both lists are locals captured by reference in the lambdas below, which is why the
    // connections are dropped before returning.
    QStringList urls, errors;
    // The recorder object is the connection context, so the disconnect below removes only these
    // two connections and leaves the screen's other receivers alone.
    QObject::connect(camera, &MyTesmaCameraVC::shotSaved, &recorder, [&](const QString& u) { urls << u; });
    QObject::connect(camera, &MyTesmaCameraVC::shotFailed, &recorder, [&](const QString& e) { errors << e; });
    // Saves and failures count together toward n; after 30 s the expectation fails but the test
    // goes on with whatever arrived, so callers check the size they got.
    EXPECT_TRUE(waitFor([&] { return urls.size() + errors.size() >= n; }, 30000));
    QObject::disconnect(camera, nullptr, &recorder, nullptr);
    if (failures) *failures = errors;
    return urls;
  }

  // Empty when the library knows no asset for the URL, so callers either test has_value() or rely
  // on the URL having come from shotSaved.
  std::optional<PhotoAsset> saved(const QString& url) { return PhotoLibrary::instance().assetForUrl(url); }

  QStringList albumUrls() {
    QStringList urls;
    // The URLs arrive through the callback; settle() gives that answer time to come in, and if it
    // never does the list stays empty.
    PhotoLibrary::instance().assetUrls(MyTesmaCameraVC::kAlbumTitle, [&](const QStringList& u) { urls = u; }, nullptr);
    settle();
    return urls;
  }

  // Owned by the fixture; resetting it in TearDown tears down the stack and every screen pushed
  // onto it.
  std::unique_ptr<Window> win;
  NavigationController* nav = nullptr;
};

// 2 × 3 pixels, each its own colour: column u, row v → colour u + 2v.
QImage fixture2x3() {
  // Six distinct colours let a test say exactly where each source pixel ended up, for example
  // pixel (1, 2) is index 1 + 4 = 5, magenta.
  QImage img(2, 3, QImage::Format_RGB888);
  const QRgb colours[] = {qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255),
                          qRgb(255, 255, 0), qRgb(0, 255, 255), qRgb(255, 0, 255)};
  for (int v = 0; v < 3; ++v)
    for (int u = 0; u < 2; ++u) img.setPixel(u, v, colours[u + 2 * v]);
  return img;
}

// The bounds of the dark pixels of a picture, each side a fraction of the picture's size.
QRectF darkBounds(const QImage& picture) {
  // Converted to RGB32 so that each scan line can be read directly as an array of QRgb.
  const QImage img = picture.convertToFormat(QImage::Format_RGB32);
  // The bounds start inverted (left at the width, right at -1) so the first dark pixel sets all
  // four.
  int left = img.width(), right = -1, top = img.height(), bottom = -1;
  for (int y = 0; y < img.height(); ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
    for (int x = 0; x < img.width(); ++x) {
      // A pixel counts as dark when its grey is below 100; everything lighter is ignored.
      if (qGray(line[x]) >= 100) continue;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
  // No dark pixel leaves right at -1, and an empty rectangle is returned, which callers assert
  // against.
  if (right < 0) return {};
  // Sides become fractions, with inclusive right and bottom: dark columns 10 to 19 of a 100-pixel
  // width give left 0.1 and width 0.1.
  return QRectF(double(left) / img.width(), double(top) / img.height(), double(right + 1 - left) / img.width(),
                double(bottom + 1 - top) / img.height());
}

// The darkest grey along the picture's four edges.
int darkestEdge(const QImage& picture) {
  // Starts at white, so a picture whose four edges are all white returns 255.
  int darkest = 255;
  for (int x = 0; x < picture.width(); ++x)
    darkest = std::min({darkest, qGray(picture.pixel(x, 0)), qGray(picture.pixel(x, picture.height() - 1))});
  for (int y = 0; y < picture.height(); ++y)
    darkest = std::min({darkest, qGray(picture.pixel(0, y)), qGray(picture.pixel(picture.width() - 1, y))});
  return darkest;
}
}  // namespace

// Each row opens a fresh camera for one serial, checks the title image and light button, then pops
// it so the next row starts from the root screen again.
TEST_F(CameraScreenTest, TheTitleAndTheLightButtonFollowTheCurrentDevicesKind) {
  struct Row {
    QString serial;
    QString title;
    bool lightButton;
  };
  const Row rows[] = {
      {QString(), "nav_kelvor", false},
      {QString(kOrbixId) + "0205", "home_nav_title", false},
      {QString(kOrbixId) + "0112", "nav_zerf", true},
      {QString(kOrbixId) + "0305", "nav_kelvor", false},
  };
  for (const Row& r : rows) {
    MyTesmaCameraVC* camera = open(r.serial);
    EXPECT_EQ(camera->titleImageView()->pixmap().toImage(), Image::named(r.title).toImage()) << r.serial.toStdString();
    EXPECT_EQ(camera->lightChangedBtn()->isVisibleTo(camera->view()), r.lightButton) << r.serial.toStdString();
    // Whatever the device, the slider starts hidden and the stored brightness starts at 100.
    EXPECT_TRUE(camera->isHideSlider());
    EXPECT_EQ(camera->currentBrightness(), 100);
    nav->popViewControllerAnimated(false);
    settle();
  }
}

// Drives the slider through a table of values, counting frames sent to the simulated device that
// begin with the given header, then checks how long the brightness label lives.
TEST_F(CameraScreenTest, TheSliderSendsOnlyChangedIntensitiesAndItsLabelGoesTwoSecondsAfterItCame) {
  auto* orbix = world().addOrbix(kOrbixId);
  connectTo(orbix);
  MyTesmaCameraVC* camera = open(QString(kOrbixId) + "0112");
  camera->lightChangedBtnClick();
  EXPECT_FALSE(camera->isHideSlider());
  EXPECT_TRUE(camera->lightSlider()->isVisibleTo(camera->view()));
  const QByteArray head = QByteArray::fromHex("F10F1F");

  struct Step {
    float value;
    int intensity;  // what the screen now holds
    bool sent;
  };
  // The intensity is the value times 100, rounded, and a frame goes out only when that intensity
  // differs from the one held: 0.5551 gives 55.51, which rounds to 56, equal to the previous step,
  // so nothing is sent.
  const Step steps[] = {
      {1.0f, 100, false},   // where it started: nothing to send
      {0.555f, 56, true},   // halves round up
      {0.5551f, 56, false}, // the same intensity again
      {0.554f, 55, true},
      {0.545f, 55, false},  // 54.5 in decimal rounds up to 55, already there
      {0.0f, 0, true},      // a drag to the bottom
  };
  // frames keeps the running count, so each step checks only the frames its own change added.
  int frames = 0;
  for (const Step& s : steps) {
    camera->changedSlideValue(s.value);
    advance(100);
    EXPECT_EQ(camera->currentBrightness(), s.intensity) << s.value;
    const int now = int(framesStartingWith(orbix, head).size());
    EXPECT_EQ(now - frames, s.sent ? 1 : 0) << s.value;
    frames = now;
  }
  // After the last step the device reports intensity 0 and mode 2, the same number passed to
  // setCurrentLight in open().
  EXPECT_EQ(orbix->status().ledIntensity, 0);
  EXPECT_EQ(orbix->status().ledMode, 2);
  ASSERT_NE(camera->brightnessLabel(), nullptr);
  EXPECT_EQ(camera->brightnessLabel()->text(), "亮度：0％");
  // Plain text, so the label's string is shown as written rather than read as rich text.
  EXPECT_EQ(camera->brightnessLabel()->textFormat(), Qt::PlainText);

  // The label came 500 ms ago (the first send); later changes did not move its deadline.
  advance(MyTesmaCameraVC::kLabelMs - 501);
  EXPECT_NE(camera->brightnessLabel(), nullptr);
  advance(1);
  EXPECT_EQ(camera->brightnessLabel(), nullptr);
  EXPECT_TRUE(camera->isHideSlider());
  EXPECT_FALSE(camera->lightSlider()->isVisibleTo(camera->view()));

  // A change after that makes a new label with a fresh 2 s.
  camera->changedSlideValue(0.3f);
  ASSERT_NE(camera->brightnessLabel(), nullptr);
  EXPECT_EQ(camera->brightnessLabel()->text(), "亮度：30％");
}

// Holding the slider down has to suspend the label's expiry; the change is made through the slider
// itself rather than changedSlideValue.
TEST_F(CameraScreenTest, TheLabelsExpiryWaitsWhileTheSliderIsHeld) {
  MyTesmaCameraVC* camera = open(QString(kOrbixId) + "0112");
  camera->lightChangedBtnClick();
  QSlider* slider = camera->lightSlider();
  slider->setSliderDown(true);
  slider->setValue(400);
  ASSERT_NE(camera->brightnessLabel(), nullptr);
  // Far longer than the label's lifetime, yet the label and slider stay while the slider is held.
  advance(5000);
  EXPECT_NE(camera->brightnessLabel(), nullptr);
  EXPECT_TRUE(slider->isVisibleTo(camera->view()));
  slider->setSliderDown(false);
  // After release, one full kLabelMs removes the label and hides the slider.
  advance(MyTesmaCameraVC::kLabelMs);
  EXPECT_EQ(camera->brightnessLabel(), nullptr);
  EXPECT_FALSE(slider->isVisibleTo(camera->view()));
}

TEST_F(CameraScreenTest, WithoutTheSelfieLightNoIntensityIsSentButTheLabelStillShows) {
  // No device connected: the link drops the command; the screen still shows and stores it.
  MyTesmaCameraVC* camera = open();
  // 0.5 is stored as 50 even though no device receives it.
  camera->changedSlideValue(0.5f);
  EXPECT_EQ(camera->currentBrightness(), 50);
  ASSERT_NE(camera->brightnessLabel(), nullptr);
}

// A stored orientation of Right makes the front-camera path transpose the bitmap, so stored pixel
// (u, v) lands at (v, u): magenta at (1, 2) ends up at (2, 1), and the result is marked Up.
TEST_F(CameraScreenTest, AFrontShotIsTransposedAndABackShotKeptAsItWasStored) {
  const OrientedImage stored(fixture2x3(), OrientedImage::Right);
  const QImage front = MyTesmaCameraVC::rotateUIImage(stored).bitmap();
  ASSERT_EQ(front.size(), QSize(3, 2));
  for (int v = 0; v < 3; ++v)
    for (int u = 0; u < 2; ++u) EXPECT_EQ(front.pixel(v, u), stored.bitmap().pixel(u, v)) << u << "," << v;
  EXPECT_EQ(MyTesmaCameraVC::rotateUIImage(stored).orientation(), OrientedImage::Up);
  // A bitmap stored upright is mirrored, not stretched into the other shape.
  const QImage upright = MyTesmaCameraVC::rotateUIImage(OrientedImage(fixture2x3())).bitmap();
  ASSERT_EQ(upright.size(), QSize(2, 3));
  // With an upright bitmap the columns swap: the new top-left pixel is the old top-right, green.
  EXPECT_EQ(upright.pixel(0, 0), fixture2x3().pixel(1, 0));

  // Through the screen: the front shot is saved 3 × 2 upright, the back one 2 × 3 as stored.
  MyTesmaCameraVC* camera = open();
  // Camera 2 is taken as the front and camera 1 as the back; the URLs are read in capture order,
  // so urls[0] is the front shot.
  camera->didFinishedCapture(stored, 2);
  camera->didFinishedCapture(stored, 1);
  const QStringList urls = waitForSaves(camera, 2);
  ASSERT_EQ(urls.size(), 2);
  EXPECT_EQ(saved(urls[0])->pixelSize(), QSize(3, 2));
  EXPECT_EQ(saved(urls[0])->exifOrientation(), 1);
  EXPECT_EQ(saved(urls[1])->pixelSize(), QSize(2, 3));
  // The back shot is saved with its bitmap untouched and EXIF orientation 6, while the front shot
  // is saved transposed with orientation 1.
  EXPECT_EQ(saved(urls[1])->exifOrientation(), 6);
}

TEST_F(CameraScreenTest, AShotThroughTheSyntheticCameraEndsInTheAlbumCroppedAndTurned) {
  MyTesmaCameraVC* camera = open();
  // The synthetic session is already filming once open() has settled, so a click can capture at
  // once.
  EXPECT_TRUE(camera->cameraHelper()->session()->isFilming());
  camera->takeButton()->click();
  // The overlay blinks once the shot is in: at once fully, fading from 0.1 s over 0.2 s.
  const QStringList front = waitForSaves(camera, 1);
  ASSERT_EQ(front.size(), 1);
  // Checked right after the save signal: the overlay is still partly visible, and after the blink
  // delay plus its length it is fully gone.
  EXPECT_GT(camera->showImageAlpha(), 0.0);
  advance(MyTesmaCameraVC::kBlinkDelayMs + MyTesmaCameraVC::kBlinkMs);
  EXPECT_EQ(camera->showImageAlpha(), 0.0);
  // The front camera's 4032 × 3024 still, cut to the screen's area and transposed upright.
  const auto f = saved(front[0]);
  ASSERT_TRUE(f.has_value());
  // The front still comes out taller than wide, with width and height swapped relative to the back
  // shot below.
  EXPECT_EQ(f->pixelSize(), QSize(2268, 3436));
  EXPECT_EQ(f->exifOrientation(), 1);
  EXPECT_EQ(QFileInfo(f->filePath()).dir().dirName(), "Kelvor");
  // The file on disk has the same size the library reports.
  EXPECT_EQ(QImageReader(f->filePath()).size(), QSize(2268, 3436));

  // The back camera's shot keeps its stored shape and orientation 6.
  camera->toggleButtonClick();
  camera->takeButtonClick();
  const QStringList back = waitForSaves(camera, 1);
  ASSERT_EQ(back.size(), 1);
  EXPECT_EQ(saved(back[0])->pixelSize(), QSize(3436, 2268));
  EXPECT_EQ(saved(back[0])->exifOrientation(), 6);
  // The album holds both shots, in the order they were taken.
  EXPECT_EQ(albumUrls(), (QStringList{front[0], back[0]}));
}

// The swap is issued before the save completes; the portrait size proves the shot was still taken
// with the front camera.
TEST_F(CameraScreenTest, AShotKeepsTheCameraItWasTakenWithWhenASwapFollowsAtOnce) {
  MyTesmaCameraVC* camera = open();
  camera->takeButtonClick();  // the front camera
  camera->toggleButtonClick();
  const QStringList urls = waitForSaves(camera, 1);
  ASSERT_EQ(urls.size(), 1);
  EXPECT_EQ(saved(urls[0])->pixelSize(), QSize(2268, 3436));
}

TEST_F(CameraScreenTest, SwapsAlternateAndARefusedSwapLeavesTheCameraInPlace) {
  MyTesmaCameraVC* camera = open();
  CameraImageHelper* helper = camera->cameraHelper();
  auto position = [&] { return helper->facingCameraDeviceInput()->device()->position(); };
  EXPECT_EQ(position(), CaptureDevice::Position::Front);
  helper->swapFrontAndBackCameras();
  EXPECT_EQ(position(), CaptureDevice::Position::Back);
  helper->swapFrontAndBackCameras();
  EXPECT_EQ(position(), CaptureDevice::Position::Front);

  // With the back device busy, the swap must fail without leaving the session with no input or a
  // stopped camera.
  helper->backFacingCameraDevice()->setInUseByAnotherApp(true);
  helper->swapFrontAndBackCameras();
  EXPECT_EQ(position(), CaptureDevice::Position::Front);
  // Exactly one input remains, the same front input as before the swap.
  EXPECT_EQ(helper->session()->inputs(), QList<CaptureDeviceInput*>{helper->facingCameraDeviceInput()});
  EXPECT_TRUE(helper->session()->isFilming());
}

TEST_F(CameraScreenTest, OnlyAnExplicitVolumePressOnAShownRunningCameraTakesAShot) {
  MyTesmaCameraVC* camera = open();
  // A route change is not a press; only the explicit change that follows may trigger the single
  // save expected below.
  VolumeButtons::instance().change("RouteChange");
  VolumeButtons::instance().change("ExplicitVolumeChange");
  EXPECT_EQ(waitForSaves(camera, 1).size(), 1);
  // The volume view is placed entirely off screen.
  EXPECT_EQ(camera->myVolumeView()->geometry(), QRect(-1000, -100, 100, 100));

  // Covered by another screen: the session is stopped and a press takes nothing.
  nav->pushViewController(new ViewController, false);
  settle();
  EXPECT_FALSE(camera->cameraHelper()->session()->isRunning());
  VolumeButtons::instance().change("ExplicitVolumeChange");
  // Nothing signals that a shot did not happen, so the test sleeps, drains the library and checks
  // that the album count is unchanged.
  QThread::msleep(300);
  settle();
  PhotoLibrary::instance().waitForWork();
  settle();
  EXPECT_EQ(albumUrls().size(), 1);

  // Back on top, it shoots again.
  nav->popViewControllerAnimated(false);
  settle();
  VolumeButtons::instance().change("ExplicitVolumeChange");
  EXPECT_EQ(waitForSaves(camera, 1).size(), 1);
  EXPECT_EQ(albumUrls().size(), 2);
}

TEST_F(CameraScreenTest, TheThumbnailShowsNothingBeforeTheAlbumTheDefaultForAnEmptyOneThenTheLastPhoto) {
  MyTesmaCameraVC* camera = open();
  // The album was only asked for at load; the first reload found it empty.
  EXPECT_TRUE(camera->albumThumbnailIsDefault());
  EXPECT_EQ(camera->albumImageView()->pixmap().size(), Image::named("camera_album").size());
  // A 40 × 20 bitmap from camera 1, the back, whose save should swap the default picture for a
  // thumbnail.
  camera->didFinishedCapture(OrientedImage(QImage(40, 20, QImage::Format_RGB888)), 1);
  ASSERT_EQ(waitForSaves(camera, 1).size(), 1);
  ASSERT_TRUE(waitFor([&] { return !camera->albumThumbnailIsDefault(); }));
  // The thumbnail of the new photo is drawn at 37 × 37, whatever the photo's own size.
  EXPECT_EQ(camera->albumImageView()->pixmap().size(), QSize(37, 37));
}

TEST_F(CameraScreenTest, WithNoAlbumYetTheThumbnailStaysEmpty) {
  // The library answers, but the album cannot be made: a file stands where the albums' folder goes.
  const QString root = PhotoLibrary::instance().rootPath();
  // Deleting the library folder and putting an ordinary file at its path makes album creation fail
  // while the library still answers.
  QDir(root).removeRecursively();
  QFile blocker(root);
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  MyTesmaCameraVC* camera = open();
  PhotoLibrary::instance().waitForWork();
  settle();
  ASSERT_FALSE(PhotoLibrary::instance().albumExists(MyTesmaCameraVC::kAlbumTitle));
  EXPECT_TRUE(camera->albumImageView()->pixmap().isNull());

  // Once the album is there, the next appearance shows the empty album's picture.
  ASSERT_TRUE(QFile::remove(root));
  PhotoLibrary::instance().createAlbum(MyTesmaCameraVC::kAlbumTitle, nullptr);
  nav->pushViewController(new ViewController, false);
  // Push then pop makes the camera appear again, which is when it reloads the album.
  nav->popViewControllerAnimated(false);
  settle();
  EXPECT_TRUE(camera->albumThumbnailIsDefault());
  EXPECT_EQ(camera->albumImageView()->pixmap().size(), Image::named("camera_album").size());
}

TEST_F(CameraScreenTest, WithARefusedLibraryTheThumbnailStaysEmpty) {
  // Authorization is static state shared by every test, so it is put back to Authorized at the
  // end.
  PhotoLibrary::setAuthorizationStatus(PhotoLibrary::AuthorizationStatus::Denied);
  MyTesmaCameraVC* camera = open();
  EXPECT_TRUE(camera->albumImageView()->pixmap().isNull());
  PhotoLibrary::setAuthorizationStatus(PhotoLibrary::AuthorizationStatus::Authorized);
}

TEST_F(CameraScreenTest, AShotThatCannotBeSavedIsToldToTheUser) {
  MyTesmaCameraVC* camera = open();
  // Denied only after the screen has loaded, so the camera works and only the save is refused.
  PhotoLibrary::setAuthorizationStatus(PhotoLibrary::AuthorizationStatus::Denied);
  camera->takeButtonClick();
  QStringList failures;
  // No URL comes back; the single answer is a failure, and it is also shown to the user in an
  // alert.
  EXPECT_TRUE(waitForSaves(camera, 1, &failures).isEmpty());
  ASSERT_EQ(failures.size(), 1);
  ASSERT_NE(alert(), nullptr);
  EXPECT_EQ(alert()->alertTitle(), "提示");
  EXPECT_EQ(alert()->message(), "照片保存失败");
  PhotoLibrary::setAuthorizationStatus(PhotoLibrary::AuthorizationStatus::Authorized);
}

TEST_F(CameraScreenTest, ATapOnAFixedFocusCameraMovesTheExposurePointAndShowsTheCursor) {
  MyTesmaCameraVC* camera = open();
  CameraImageHelper* helper = camera->cameraHelper();
  CaptureDevice* device = helper->facingCameraDeviceInput()->device();
  // No focus point and only focus mode 0, which stringForFocusMode reports as Locked, make the
  // device fixed-focus.
  CaptureDevice::Capabilities fixed;
  fixed.focusPointOfInterest = false;
  fixed.focusModes = {0};
  device->setCapabilities(fixed);
  const QPointF focusBefore = device->focusPointOfInterest();
  helper->tapToAutoFocus(QPointF(100, 150));
  EXPECT_EQ(device->focusPointOfInterest(), focusBefore);
  EXPECT_NE(device->exposurePointOfInterest(), QPointF(0.5, 0.5));
  EXPECT_EQ(device->exposureMode(), 2);
  QLabel* cursor = helper->focusCursor();
  // An 80-pixel cursor grown 1.5 times is 120 wide, so centring it on (100, 150) puts its corner
  // at (40, 90); once shrunk back to 80 the corner is (60, 110).
  EXPECT_EQ(cursor->geometry(), QRect(40, 90, 120, 120));  // 1.5 times, centred on the tap
  advance(CameraImageHelper::kFocusCursorMs);
  EXPECT_EQ(cursor->geometry(), QRect(60, 110, 80, 80));
}

TEST_F(CameraScreenTest, FocusStatusTextsCoverTheModesAndNothingElse) {
  const QStringList texts{"Locked", "Auto", "Continuous", "", ""};
  // Modes 0 to 2 have names; mode 3 and the negative mode -1 both give an empty string.
  for (int mode = 0; mode < 4; ++mode) EXPECT_EQ(CameraImageHelper::stringForFocusMode(mode), texts[mode]);
  EXPECT_EQ(CameraImageHelper::stringForFocusMode(-1), "");
}

TEST_F(CameraScreenTest, TheAlbumThumbnailOpensTheBrowserOnTheCamerasStack) {
  MyTesmaCameraVC* camera = open();
  // A click on the thumbnail pushes the photo browser onto the camera's navigation stack.
  QTest::mouseClick(camera->albumImageView(), Qt::LeftButton);
  settle();
  auto* browser = qobject_cast<PhotoBrowserVC*>(nav->topViewController());
  ASSERT_TRUE(browser);
  browser->cameraAction();
  settle();
  // The browser's camera action returns to this very camera instance rather than building a new
  // one.
  EXPECT_EQ(nav->topViewController(), camera);
}

TEST_F(CameraScreenTest, TheSavedPhotoShowsWhatThePreviewShowed) {
  // A white scene with a black card left of the middle, so a mirror shows.
  QImage scene(SyntheticFrameSource::kFrameWidth, SyntheticFrameSource::kFrameHeight, QImage::Format_RGB32);
  scene.fill(Qt::white);
  {
    QPainter p(&scene);
    p.fillRect(QRect(120, 500, 300, 300), Qt::black);
  }
  // Every frame the synthetic camera produces is this scene, for both the front and the back
  // camera.
  SyntheticFrameSource::setFrame(scene);
  MyTesmaCameraVC* camera = open();
  QList<QPointF> cardInStill;  // where a tap on the card shown focuses, front then back
  for (const bool front : {true, false}) {
    if (!front) camera->toggleButtonClick();
    // Two frame intervals give the preview time to draw a frame from the camera just selected.
    advance(2 * SyntheticFrameSource::kFrameIntervalMs);
    const QImage preview = camera->pickerCameraView()->grab().toImage();
    const QRectF shown = darkBounds(preview);
    ASSERT_FALSE(shown.isEmpty()) << front;
    // The front camera's preview is a mirror, as a phone's is: the card stands right of the middle.
    EXPECT_EQ(shown.center().x() > 0.5, front) << front;
    // The card's centre is converted from fractions back to preview pixels before being mapped to
    // a device point, so both cameras can be compared in device space.
    cardInStill << camera->cameraHelper()->preview()->captureDevicePointOfInterestForPoint(
        QPointF(shown.center().x() * preview.width(), shown.center().y() * preview.height()));

    camera->takeButtonClick();
    const QStringList urls = waitForSaves(camera, 1);
    ASSERT_EQ(urls.size(), 1) << front;
    QImageReader reader(saved(urls[0])->filePath());
    reader.setAutoTransform(true);
    // Auto-transform applies the EXIF orientation, so front and back photos are compared upright,
    // and scaling to 378 wide puts them on one scale.
    const QImage photo = reader.read().scaledToWidth(378);
    EXPECT_GT(darkestEdge(photo), 200) << "bands at the edges, front " << front;
    // The photo is the preview's area moved down by the crop's top: the same width, the same height.
    const QRectF kept = darkBounds(photo);
    // The crop's top as a fraction of the preview: with a 600-pixel preview and a crop of 60, a
    // card shown from 0.4 must start at 0.3 in the photo.
    const double cropTop = double(CameraImageHelper::kCropTop) / preview.height();
    EXPECT_NEAR(kept.left(), shown.left(), 0.01) << front;
    EXPECT_NEAR(kept.width(), shown.width(), 0.01) << front;
    EXPECT_NEAR(kept.top(), shown.top() - cropTop, 0.01) << front;
    EXPECT_NEAR(kept.height(), shown.height(), 0.01) << front;
  }
  // Both cameras film the same scene: a tap on the card, wherever it shows, means the card.
  ASSERT_EQ(cardInStill.size(), 2);
  EXPECT_NEAR(cardInStill[0].x(), cardInStill[1].x(), 0.01);
  EXPECT_NEAR(cardInStill[0].y(), cardInStill[1].y(), 0.01);
  SyntheticFrameSource::clearImage();
}

TEST_F(CameraScreenTest, TheVolumeKeysAreTheShutterOnlyWhileTheCameraShows) {
  // Counts the volume keys that reach the window, i.e. that the app left to the system.
  struct Passed : QObject {
    int count = 0;
    bool eventFilter(QObject* watched, QEvent* event) override {
      if (event->type() == QEvent::KeyPress && watched->isWindowType() &&
          static_cast<QKeyEvent*>(event)->key() == Qt::Key_VolumeUp)
        ++count;
      return false;
    }
  } passed;
  QCoreApplication::instance()->installEventFilter(&passed);
  MyTesmaCameraVC* camera = open();
  struct Step {
    const char* what;
    std::function<void()> act;
    bool taken;
  };
  // The second pop removes the camera itself, so in the last step no screen should take the key.
  const Step steps[] = {
      {"shown", [] {}, true},
      {"covered", [&] { nav->pushViewController(new ViewController, false); }, false},
      {"shown again", [&] { nav->popViewControllerAnimated(false); }, true},
      {"popped", [&] { nav->popViewControllerAnimated(false); }, false},
  };
  for (const Step& step : steps) {
    step.act();
    settle();
    // Takes a snapshot of the notification count and the pass-through count, so each step checks
    // only what its own press did.
    const int posts = count(VolumeButtons::kVolumeDidChangeNotification);
    const int reached = passed.count;
    QKeyEvent up(QEvent::KeyPress, Qt::Key_VolumeUp, Qt::NoModifier);
    QCoreApplication::sendEvent(win->windowHandle(), &up);
    settle();
    EXPECT_EQ(count(VolumeButtons::kVolumeDidChangeNotification) - posts, step.taken ? 1 : 0) << step.what;
    // A press taken as a shot posts one notification and does not reach the window; otherwise it
    // reaches the window and posts nothing.
    EXPECT_EQ(passed.count - reached, step.taken ? 0 : 1) << step.what;
    if (step.taken) EXPECT_EQ(waitForSaves(camera, 1).size(), 1) << step.what;
  }
  QCoreApplication::instance()->removeEventFilter(&passed);
}

TEST_F(CameraScreenTest, TheBrightnessLabelReadsOverAnyPreview) {
  MyTesmaCameraVC* camera = open(QString(kOrbixId) + "0112");
  // Each pass adds 0.1 first, giving 0.3, 0.4 and 0.5, so every pass is a real change that makes a
  // label.
  float value = 0.2f;
  for (const QColor& colour : {QColor(Qt::white), QColor(128, 128, 128), QColor(Qt::black)}) {
    QImage scene(SyntheticFrameSource::kFrameWidth, SyntheticFrameSource::kFrameHeight, QImage::Format_RGB32);
    scene.fill(colour);
    SyntheticFrameSource::setFrame(scene);
    advance(2 * SyntheticFrameSource::kFrameIntervalMs);
    camera->changedSlideValue(value += 0.1f);
    QLabel* label = camera->brightnessLabel();
    ASSERT_NE(label, nullptr);
    const QImage screen = camera->view()->grab().toImage();
    // Inside the label, clear of any rounded corners.
    const QRect inside = label->geometry().adjusted(8, 4, -8, -4);
    ASSERT_TRUE(camera->view()->rect().contains(inside));
    EXPECT_GE(textContrast(screen.copy(inside)), 4.5) << colour.name().toStdString();
    // The label is left to expire before the next background, so each pass measures a newly made
    // label.
    advance(MyTesmaCameraVC::kLabelMs);
  }
  SyntheticFrameSource::clearImage();
}
