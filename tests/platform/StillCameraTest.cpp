/*
 * Exercises the still-camera layer through its synthetic backend: device listing, a session that
 * feeds a still output, the geometry that maps preview rects and points onto a stored still,
 * device settings changed under a lock, input swapping, and volume-key notifications. SetUp picks
 * the backend by environment variable and grants camera permission before each case builds any
 * device. The shoot helper turns the asynchronous still completion into a blocking call by polling
 * a mutex-guarded optional. The owner QObject parents what the cases create, so it dies with the
 * fixture.
 */
#include "platform/camera/CameraGeometry.h"
#include "platform/camera/CameraPermission.h"
#include "platform/camera/CaptureDevice.h"
#include "platform/camera/CaptureDeviceInput.h"
#include "platform/camera/CaptureSession.h"
#include "platform/camera/StillImageOutput.h"
#include "platform/camera/SyntheticFrameSource.h"
#include "platform/camera/VolumeButtons.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/photos/JpegCodec.h"
#include "support/AppTestFixture.h"

#include <QBuffer>
#include <QImageReader>
#include <QKeyEvent>
#include <QMutex>
#include <QThread>
#include <QWidget>
#include <QWindow>

#include <optional>

using namespace platform;

namespace {

class StillCameraTest : public AppTestFixture {
protected:
  void SetUp() override {
    // Device listing reads this variable at call time (the first case switches it to "none" and
    // gets nothing), so it is set again before every case.
    qputenv("KELVOR_CAMERA_BACKEND", "synthetic");
    CameraPermission::setAuthorizationStatus(CameraPermission::Status::Authorized);
  }

  // One completion's outcome: the photo (null on failure), the error text, and the thread the
  // completion ran on, which cases compare with the main thread.
  struct Shot {
    StillPhoto photo;
    QString error;
    QThread* thread = nullptr;
  };
  // Asks for a still and waits (real time) for the completion.
  Shot shoot(StillImageOutput* output) {
    // The completion may run on another thread, so the optional is written and read only under
    // this mutex.
    QMutex m;
    std::optional<Shot> shot;
    output->captureStillImageAsynchronously([&](const StillPhoto& p, const QString& e) {
      QMutexLocker lock(&m);
      shot = Shot{p, e, QThread::currentThread()};
    });
    // Polls for up to 20 s of real time; on timeout the expectation fails but the case goes on
    // with whatever is returned.
    EXPECT_TRUE(waitFor([&] {
      QMutexLocker lock(&m);
      return shot.has_value();
    }, 20000));
    // With no completion, a default Shot comes back: null photo, empty error and null thread.
    return shot.value_or(Shot{});
  }

  // Parent of the devices, sessions and outputs the cases create.
  QObject owner;
};

}  // namespace

TEST_F(StillCameraTest, TheSyntheticBackendHasABackAndAFrontCamera) {
  // Back comes first and front second; the next case relies on index 1 being the front camera.
  const QList<CaptureDevice*> cams = CaptureDevice::devices(&owner);
  ASSERT_EQ(cams.size(), 2);
  EXPECT_EQ(cams[0]->position(), CaptureDevice::Position::Back);
  EXPECT_EQ(cams[1]->position(), CaptureDevice::Position::Front);
  qputenv("KELVOR_CAMERA_BACKEND", "none");
  EXPECT_TRUE(CaptureDevice::devices(&owner).isEmpty());
}

TEST_F(StillCameraTest, AStillArrivesOffTheMainThreadStoredLandscapeWithOrientationSix) {
  auto* session = new CaptureSession(&owner);
  auto* output = new StillImageOutput(&owner);
  // value(1) picks the front camera and yields null instead of reading past the end if the list is
  // short.
  session->addInput(CaptureDeviceInput::deviceInputWithDevice(CaptureDevice::devices(&owner).value(1), nullptr, &owner));
  session->addOutput(output);
  session->startRunning();
  const Shot shot = shoot(output);
  ASSERT_FALSE(shot.photo.isNull()) << shot.error.toStdString();
  EXPECT_NE(shot.thread, QThread::currentThread());
  // The pixels are stored landscape, and EXIF orientation 6 tells a viewer to turn them a quarter
  // clockwise, which QImageReader reports as TransformationRotate90.
  EXPECT_EQ(shot.photo.storedSize, QSize(4032, 2268));
  EXPECT_EQ(shot.photo.exifOrientation, 6);
  // The JPEG header's own size must agree with storedSize.
  EXPECT_EQ(JpegCodec::size(shot.photo.jpeg), QSize(4032, 2268));
  QImageReader reader;
  QBuffer buffer;
  buffer.setData(shot.photo.jpeg);
  reader.setDevice(&buffer);
  EXPECT_EQ(reader.transformation(), QImageIOHandler::TransformationRotate90);

  // A stopped session takes no shot: the completion reports why, still off the main thread.
  session->stopRunning();
  // After stopRunning the completion still fires, with a null photo and a non-empty error.
  const Shot none = shoot(output);
  EXPECT_TRUE(none.photo.isNull());
  EXPECT_FALSE(none.error.isEmpty());
  EXPECT_NE(none.thread, QThread::currentThread());
}

TEST_F(StillCameraTest, TheStillShowsTheFilmedSceneUprightOnceItsOrientationIsApplied) {
  // A scene whose top half is red and bottom half blue.
  QImage scene(SyntheticFrameSource::kFrameWidth, SyntheticFrameSource::kFrameHeight, QImage::Format_RGB32);
  scene.fill(Qt::blue);
  for (int y = 0; y < scene.height() / 2; ++y)
    for (int x = 0; x < scene.width(); ++x) scene.setPixel(x, y, qRgb(255, 0, 0));
  // Builds a still straight from the scene, with no session involved.
  const StillPhoto photo = SyntheticFrameSource::stillOf(scene);
  QBuffer buffer;
  buffer.setData(photo.jpeg);
  QImageReader reader(&buffer);
  // Applies the EXIF orientation on read, so the image comes back upright.
  reader.setAutoTransform(true);
  // The scaled size is given in stored (landscape) terms, and the upright result is expected with
  // width and height swapped by the quarter turn.
  const QSize eighth(SyntheticFrameSource::kStillWidth / 8, SyntheticFrameSource::kStillHeight / 8);
  reader.setScaledSize(eighth);
  const QImage upright = reader.read();
  ASSERT_EQ(upright.size(), eighth.transposed());
  // Row 100 lies near the top and row 400 lower down, so red above and blue below shows the turn
  // restored the scene's upright view.
  EXPECT_GT(qRed(upright.pixel(upright.width() / 2, 100)), 200);
  EXPECT_GT(qBlue(upright.pixel(upright.width() / 2, 400)), 200);
}

TEST_F(StillCameraTest, APreviewRectMapsOntoTheStoredStill) {
  // The camera screen's crop: R = (0, 44, W, H − 99) in a preview W wide and H − 99 high that
  // fills with a 4032 × 3024 still stored a quarter turn (orientation 6); and a webcam's
  // upright 1280 × 720 frame in the same preview.
  struct Row {
    // Screen size in points, the still's stored pixel size, its EXIF orientation, and the expected
    // crop in stored pixels.
    QSize screen;
    QSize stored;
    int orientation;
    QRect pixels;
  };
  // First row traced: the layer is 320 × 381; the upright still is 3024 × 4032, filled at scale
  // 320/3024 ≈ 0.1058, so it is 426.7 high and 22.8 is cut off at the top; y = 44 becomes 66.8 on
  // the still, pixel 631, and the bottom runs past 4032 and is clipped; with orientation 6 upright
  // y is stored x, giving (631, 0, 3401, 3024).
  const Row rows[] = {
      {{320, 480}, {4032, 3024}, 6, {631, 0, 3401, 3024}},
      {{375, 667}, {4032, 3024}, 6, {312, 181, 3720, 2662}},
      {{414, 736}, {4032, 3024}, 6, {278, 201, 3754, 2622}},
      {{375, 667}, {1280, 720}, 1, {402, 55, 476, 665}},
  };
  for (const Row& r : rows) {
    // The crop starts 44 below the layer's top but keeps the layer's full height, so it runs past
    // the bottom and relies on clipping to the still.
    const QSizeF layer(r.screen.width(), r.screen.height() - 99);
    // Gives a normalised rect in stored-still coordinates, which pixelRect scales to whole pixels.
    const QRectF n = CameraGeometry::outputRectOfInterest(QRectF(0, 44, layer.width(), layer.height()), layer,
                                                          r.stored, r.orientation);
    EXPECT_EQ(CameraGeometry::pixelRect(n, r.stored), r.pixels) << r.screen.width() << "x" << r.screen.height();
  }
  // The preview's centre is the still's centre, whatever the turn.
  for (int o = 1; o <= 8; ++o) {
    // (187.5, 284) is the centre of a 375 × 568 preview.
    const QPointF c = CameraGeometry::pointOfInterest({187.5, 284}, {375, 568}, {4032, 3024}, o);
    EXPECT_NEAR(c.x(), 0.5, 1e-9) << o;
    EXPECT_NEAR(c.y(), 0.5, 1e-9) << o;
  }
  // The preview's top-right corner is the stored still's top-left for orientation 6.
  const QPointF corner = CameraGeometry::pointOfInterest({375, 0}, {375, 500}, {4000, 3000}, 6);
  EXPECT_NEAR(corner.x(), 0, 1e-9);
  EXPECT_NEAR(corner.y(), 0, 1e-9);
  // A rect starting past x = 1 lies wholly outside the still, so it yields an empty pixel rect
  // rather than one clamped to an edge.
  EXPECT_TRUE(CameraGeometry::pixelRect(QRectF(1.2, 0, 0.5, 1), {100, 100}).isEmpty());
}

TEST_F(StillCameraTest, FocusExposureAndWhiteBalanceChangeOnlyUnderALockAndWithinTheCamerasAbilities) {
  CaptureDevice* cam = CaptureDevice::defaultVideoDevice(&owner);
  ASSERT_NE(cam, nullptr);
  QList<bool> focusEvents;
  QObject::connect(cam, &CaptureDevice::adjustingFocusChanged, &owner, [&](bool on) { focusEvents << on; });

  cam->setFocusMode(1);  // not locked: ignored
  EXPECT_TRUE(focusEvents.isEmpty());
  // Settings made between lock and unlock take effect, and setting focus mode 1 starts a focus run
  // that emits true.
  ASSERT_TRUE(cam->lockForConfiguration());
  cam->setFocusPointOfInterest({0.2, 0.3});
  cam->setFocusMode(1);
  cam->unlockForConfiguration();
  EXPECT_EQ(cam->focusPointOfInterest(), QPointF(0.2, 0.3));
  EXPECT_EQ(focusEvents, QList<bool>{true});
  // The run ends, emitting false, only after kFocusRunMs of simulated time.
  advance(CaptureDevice::kFocusRunMs);
  EXPECT_EQ(focusEvents, (QList<bool>{true, false}));

  // A fixed-focus camera keeps its focus point but still takes an exposure point.
  CaptureDevice::Capabilities fixed;
  fixed.focusPointOfInterest = false;
  fixed.focusModes = {0};
  cam->setCapabilities(fixed);
  ASSERT_TRUE(cam->lockForConfiguration());
  cam->setFocusPointOfInterest({0.9, 0.9});
  cam->setFocusMode(1);
  cam->setExposurePointOfInterest({0.9, 0.9});
  cam->setExposureMode(2);
  cam->unlockForConfiguration();
  // The unsupported focus point and mode are dropped without a signal: the point stays (0.2, 0.3)
  // and the event count stays 2, while the exposure point is taken.
  EXPECT_EQ(cam->focusPointOfInterest(), QPointF(0.2, 0.3));
  EXPECT_EQ(cam->exposurePointOfInterest(), QPointF(0.9, 0.9));
  EXPECT_EQ(focusEvents.size(), 2);

  // Makes later locks fail, passing this text back through the optional error pointer.
  cam->setLockFailure("busy");
  QString error;
  EXPECT_FALSE(cam->lockForConfiguration(&error));
  EXPECT_EQ(error, "busy");
}

TEST_F(StillCameraTest, SwappingInputsWorksAndARefusedInputLeavesNone) {
  const QList<CaptureDevice*> cams = CaptureDevice::devices(&owner);
  auto* session = new CaptureSession(&owner);
  auto* back = CaptureDeviceInput::deviceInputWithDevice(cams[0], nullptr, &owner);
  auto* front = CaptureDeviceInput::deviceInputWithDevice(cams[1], nullptr, &owner);
  session->addInput(back);
  session->startRunning();
  session->removeInput(front);  // not in the session: nothing happens
  EXPECT_EQ(session->inputs(), QList<CaptureDeviceInput*>{back});
  // Between begin and commit the removal and the addition apply together, so the running session
  // keeps filming across the swap.
  session->beginConfiguration();
  session->removeInput(back);
  session->addInput(front);
  session->commitConfiguration();
  EXPECT_EQ(session->inputs(), QList<CaptureDeviceInput*>{front});
  EXPECT_TRUE(session->isFilming());

  // The back camera now counts as busy: canAddInput refuses its input and addInput leaves the
  // session with no input and not filming, while the front input stays addable.
  cams[0]->setInUseByAnotherApp(true);
  session->removeInput(front);
  EXPECT_FALSE(session->canAddInput(back));
  session->addInput(back);
  EXPECT_TRUE(session->inputs().isEmpty());
  EXPECT_FALSE(session->isFilming());
  EXPECT_TRUE(session->canAddInput(front));
}

TEST_F(StillCameraTest, VolumeKeysInAWindowPostOneExplicitChangeAndOtherReasonsPassThrough) {
  QStringList reasons;
  // Records each notification's reason in posting order.
  NotificationCenter::defaultCenter().addObserver(&owner, VolumeButtons::kVolumeDidChangeNotification,
                                                  [&](const QVariant& info) {
                                                    reasons << info.toMap().value(VolumeButtons::kReasonKey).toString();
                                                  });
  QWidget window;
  window.show();
  // From here, key events of this window go to the volume handler.
  VolumeButtons::instance().captureKeys(&window);
  QKeyEvent up(QEvent::KeyPress, Qt::Key_VolumeUp, Qt::NoModifier);
  QCoreApplication::sendEvent(window.windowHandle(), &up);
  // An auto-repeated press (last argument true) is expected to post nothing.
  QKeyEvent repeat(QEvent::KeyPress, Qt::Key_VolumeDown, Qt::NoModifier, QString(), true);
  QCoreApplication::sendEvent(window.windowHandle(), &repeat);
  // A key other than volume also posts nothing.
  QKeyEvent letter(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
  QCoreApplication::sendEvent(window.windowHandle(), &letter);
  // A change posted directly keeps its own reason.
  VolumeButtons::instance().change("RouteChange");
  EXPECT_EQ(reasons, (QStringList{"ExplicitVolumeChange", "RouteChange"}));
}
