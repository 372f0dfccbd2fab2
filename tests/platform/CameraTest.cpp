#include "platform/camera/CameraPermission.h"
#include "platform/camera/CaptureDevice.h"
#include "platform/camera/CaptureDeviceInput.h"
#include "platform/camera/CaptureSession.h"
#include "platform/camera/FrameSource.h"
#include "platform/camera/MetadataOutput.h"
#include "platform/camera/QrCodeReader.h"
#include "platform/camera/QrCodeWriter.h"
#include "platform/camera/SyntheticFrameSource.h"
#include "platform/foundation/Scheduler.h"
#include "support/AppTestFixture.h"

#include <QPainter>
#include <QTemporaryDir>
#include <QThread>

using namespace platform;

namespace {
// The scanner's window on the 375 × 667 screen, as the detector's region of interest.
const QRectF kScannerWindow(155.0 / 667, 54.0 / 375, 267.0 / 667, 267.0 / 375);

class CameraTest : public AppTestFixture {
protected:
  void SetUp() override {
    qputenv("KELVOR_CAMERA_BACKEND", "synthetic");
    CameraPermission::setAuthorizationStatus(CameraPermission::Status::Authorized);
  }

  // A running session on the synthetic camera whose detector looks for QR codes in `roi`.
  void startSession(const QRectF& roi) {
    device = CaptureDevice::defaultVideoDevice(&owner);
    ASSERT_NE(device, nullptr);
    ASSERT_EQ(device->kind(), CaptureDevice::Kind::Synthetic);
    input = CaptureDeviceInput::deviceInputWithDevice(device, nullptr, &owner);
    output = new MetadataOutput(&owner);
    output->setRectOfInterest(roi);
    output->setMetadataObjectTypes({MetadataObject::Type::QRCode});
    QObject::connect(output, &MetadataOutput::didOutputMetadataObjects, &owner,
                     [this](const QList<MetadataObject>& objs) {
                       EXPECT_EQ(QThread::currentThread(), owner.thread());
                       reports.append(objs);
                     });
    session = new CaptureSession(&owner);
    session->addInput(input);
    session->addOutput(output);
    session->startRunning();
  }

  // Films one frame and waits until the detector has finished with it.
  void filmOneFrame() {
    ASSERT_TRUE(AppTestFixture::filmOneFrame(output));
    settle();
  }

  QObject owner;
  CaptureDevice* device = nullptr;
  CaptureDeviceInput* input = nullptr;
  MetadataOutput* output = nullptr;
  CaptureSession* session = nullptr;
  QList<QList<MetadataObject>> reports;
};

// A full synthetic frame with the code drawn at `where` (frame pixels).
QImage frameWithCodeAt(const QString& text, const QRect& where) {
  QImage frame(SyntheticFrameSource::kFrameWidth, SyntheticFrameSource::kFrameHeight, QImage::Format_RGB32);
  frame.fill(QColor(40, 40, 40));
  QPainter p(&frame);
  p.fillRect(where.adjusted(-20, -20, 20, 20), Qt::white);
  p.drawImage(where, QrCodeWriter::image(text, where.width()));
  return frame;
}
}  // namespace

TEST_F(CameraTest, WrittenCodeHeldUpToTheSyntheticCameraIsReadOnTheMainThread) {
  ASSERT_TRUE(QrCodeReader::isAvailable());
  const QString text = "abc?serialnum=Orbix07-A1B2C3D4E5F6";
  SyntheticFrameSource::setHeldImage(QrCodeWriter::image(text));
  startSession(kScannerWindow);
  ASSERT_TRUE(session->isFilming());
  EXPECT_TRUE(reports.isEmpty());  // nothing before a frame is filmed
  filmOneFrame();
  ASSERT_EQ(reports.size(), 1);
  ASSERT_EQ(reports[0].size(), 1);
  EXPECT_EQ(reports[0][0].type, MetadataObject::Type::QRCode);
  EXPECT_EQ(reports[0][0].stringValue, text);
  // The corners are in frame pixels, inside the window's part of the frame.
  const QRect window = MetadataOutput::frameRectForRectOfInterest(kScannerWindow, session->lastFrame().size());
  for (const QPointF& c : reports[0][0].corners) EXPECT_TRUE(window.contains(c.toPoint())) << c.x() << "," << c.y();
}

TEST_F(CameraTest, OnlyCodesInsideTheRegionOfInterestAreRead) {
  const QString text = "serialnum=Orbix-A1B2C3D4E5F6";
  // Below the scanner window, in the bottom quarter of the picture.
  const QRect below(200, 1000, 300, 300);
  SyntheticFrameSource::setFrame(frameWithCodeAt(text, below));
  startSession(kScannerWindow);
  for (int i = 0; i < 3; ++i) filmOneFrame();
  EXPECT_TRUE(reports.isEmpty());

  // The same picture is readable once the region takes it in.
  output->setRectOfInterest(QRectF(0.7, 0.0, 0.3, 1.0));
  filmOneFrame();
  ASSERT_EQ(reports.size(), 1);
  EXPECT_EQ(reports[0][0].stringValue, text);

  // The reader itself: the whole frame finds it, a region that cuts through the code does not.
  const QImage frame = session->lastFrame();
  EXPECT_EQ(QrCodeReader::read(frame).size(), 1);
  EXPECT_TRUE(QrCodeReader::read(frame, below.adjusted(150, 0, 0, 0)).isEmpty());
  EXPECT_EQ(QrCodeReader::read(frame, below.adjusted(-30, -30, 30, 30)).size(), 1);
}

TEST_F(CameraTest, RegionOfInterestIsInTheSensorsLandscapeOrientation) {
  // x runs down the upright picture, y across it from the right edge.
  const QSize frame(1000, 2000);
  struct Case {
    QRectF roi;
    QRect pixels;
  } cases[] = {
      {{0, 0, 1, 1}, {0, 0, 1000, 2000}},
      {{0.1, 0.2, 0.3, 0.4}, {400, 200, 400, 600}},  // left = (1 - 0.2 - 0.4) × 1000
      {{0.5, 0.0, 0.5, 0.25}, {750, 1000, 250, 1000}},
      {{0.9, 0.9, 0.5, 0.5}, {0, 1800, 100, 200}},  // cut to the frame
      {{2, 2, 1, 1}, {}},                           // wholly outside
  };
  for (const auto& c : cases)
    EXPECT_EQ(MetadataOutput::frameRectForRectOfInterest(c.roi, frame), c.pixels)
        << c.roi.x() << "," << c.roi.y() << "," << c.roi.width() << "," << c.roi.height();
}

TEST_F(CameraTest, NothingIsReadWithoutRequestedTypesOrAfterTheSessionStops) {
  SyntheticFrameSource::setHeldImage(QrCodeWriter::image("serialnum=Orbix-A1B2C3D4E5F6"));
  startSession(kScannerWindow);
  output->setMetadataObjectTypes({});
  filmOneFrame();
  EXPECT_TRUE(reports.isEmpty());

  // A read under way when the session stops is never reported.
  output->setMetadataObjectTypes({MetadataObject::Type::QRCode});
  bool wasBusy = false;
  // Connected after the session, so it runs once the detector has taken the frame.
  QObject::connect(device->frameSource(), &FrameSource::frameReady, &owner, [this, &wasBusy] {
    wasBusy = output->isBusy();
    session->stopRunning();
  });
  advance(SyntheticFrameSource::kFrameIntervalMs);
  EXPECT_TRUE(wasBusy);
  ASSERT_TRUE(waitFor([this] { return !output->isBusy(); }));
  advance(1000);
  EXPECT_TRUE(reports.isEmpty());
  EXPECT_FALSE(session->isFilming());
}

TEST_F(CameraTest, PermissionDecidesWhetherTheSessionFilms) {
  SyntheticFrameSource::setHeldImage(QrCodeWriter::image("serialnum=Orbix-A1B2C3D4E5F6"));
  CameraPermission::setAuthorizationStatus(CameraPermission::Status::Denied);
  startSession(kScannerWindow);
  EXPECT_TRUE(session->isRunning());
  EXPECT_FALSE(session->isFilming());
  advance(1000);
  EXPECT_TRUE(session->lastFrame().isNull());
  EXPECT_TRUE(reports.isEmpty());
  session->stopRunning();

  // Not yet decided: starting asks; the answer comes on the main queue, then frames flow.
  CameraPermission::setAuthorizationStatus(CameraPermission::Status::NotDetermined);
  session->startRunning();
  EXPECT_FALSE(session->isFilming());
  settle();
  EXPECT_EQ(CameraPermission::authorizationStatus(), CameraPermission::Status::Authorized);
  EXPECT_TRUE(session->isFilming());
  filmOneFrame();
  EXPECT_EQ(reports.size(), 1);
}

TEST_F(CameraTest, PermissionRequestAnswersLaterOnTheMainThread) {
  CameraPermission::setAuthorizationStatus(CameraPermission::Status::NotDetermined);
  int answers = 0;
  bool granted = false;
  CameraPermission::requestAccess([&](bool g) { ++answers; granted = g; });
  EXPECT_EQ(answers, 0);  // never inside the call
  settle();
  EXPECT_EQ(answers, 1);
  EXPECT_TRUE(granted);

  CameraPermission::setAuthorizationStatus(CameraPermission::Status::Restricted);
  CameraPermission::requestAccess([&](bool g) { ++answers; granted = g; });
  settle();
  EXPECT_EQ(answers, 2);
  EXPECT_FALSE(granted);
  EXPECT_EQ(CameraPermission::authorizationStatus(), CameraPermission::Status::Restricted);

  // An answer for an owner that has gone is dropped.
  auto* owner = new QObject;
  CameraPermission::requestAccess([&](bool) { ++answers; }, owner);
  delete owner;
  settle();
  EXPECT_EQ(answers, 2);
}

TEST_F(CameraTest, ConfiguredStatusAndBackend) {
  CameraPermission::resetAuthorizationStatus();
  qputenv("KELVOR_CAMERA_PERMISSION", "denied");
  EXPECT_EQ(CameraPermission::authorizationStatus(), CameraPermission::Status::Denied);
  qputenv("KELVOR_CAMERA_PERMISSION", "nonsense");
  EXPECT_EQ(CameraPermission::authorizationStatus(), CameraPermission::Status::NotDetermined);

  // No camera at all: no device, no input, a session that runs without frames.
  qputenv("KELVOR_CAMERA_BACKEND", "none");
  QObject o;
  CaptureDevice* none = CaptureDevice::defaultVideoDevice(&o);
  EXPECT_EQ(none, nullptr);
  QString error;
  EXPECT_EQ(CaptureDeviceInput::deviceInputWithDevice(none, &error, &o), nullptr);
  EXPECT_FALSE(error.isEmpty());
  CaptureSession s;
  EXPECT_FALSE(s.canAddInput(nullptr));
  s.startRunning();
  EXPECT_TRUE(s.isRunning());
  EXPECT_FALSE(s.isFilming());
}

TEST_F(CameraTest, SyntheticCameraFilmsThePictureFileNamedByTheSetting) {
  QTemporaryDir dir;
  const QString path = dir.filePath("code.png");
  const QString text = "serialnum=Orbix-0A1B2C3D4E5F";
  ASSERT_TRUE(QrCodeWriter::writePng(text, path));
  qputenv("KELVOR_CAMERA_IMAGE", path.toUtf8());
  startSession(kScannerWindow);
  filmOneFrame();
  ASSERT_EQ(reports.size(), 1);
  EXPECT_EQ(reports[0][0].stringValue, text);

  // A file that is not a picture films an empty scene, and nothing is read.
  QFile bad(dir.filePath("bad.png"));
  ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
  bad.write("not a picture");
  bad.close();
  qputenv("KELVOR_CAMERA_IMAGE", bad.fileName().toUtf8());
  filmOneFrame();
  EXPECT_EQ(reports.size(), 1);
  EXPECT_EQ(session->lastFrame().size(), QSize(SyntheticFrameSource::kFrameWidth, SyntheticFrameSource::kFrameHeight));
}

TEST_F(CameraTest, WriterRefusesTextThatDoesNotFitAndReadsBackUnicode) {
  EXPECT_TRUE(QrCodeWriter::image(QString(5000, 'x')).isNull());
  QString error;
  QTemporaryDir dir;
  EXPECT_FALSE(QrCodeWriter::writePng(QString(5000, 'x'), dir.filePath("x.png"), 300, &error));
  EXPECT_FALSE(error.isEmpty());
  const QString text = "扫描 serialnum=Orbix-A1B2C3D4E5F6";
  const auto found = QrCodeReader::read(QrCodeWriter::image(text));
  ASSERT_EQ(found.size(), 1);
  EXPECT_EQ(found[0].stringValue, text);
  EXPECT_TRUE(QrCodeReader::read(QImage()).isEmpty());
}

TEST_F(CameraTest, WriterDrawsWholePixelModulesInsideAQuietZone) {
  for (int margin : {0, 4}) {
    const QImage img = QrCodeWriter::image("serialnum=Orbix-A1B2C3D4E5F6", 300, margin);
    ASSERT_FALSE(img.isNull());
    EXPECT_LE(img.width(), 300);
    EXPECT_EQ(img.width(), img.height());
    // The top-left finder: its first black pixel sits `margin` modules in, and its top edge is
    // 7 modules long.
    int top = -1, left = -1;
    for (int y = 0; y < img.height() && top < 0; ++y)
      for (int x = 0; x < img.width(); ++x)
        if (qGray(img.pixel(x, y)) < 128) {
          top = y;
          left = x;
          break;
        }
    int run = 0;
    while (left + run < img.width() && qGray(img.pixel(left + run, top)) < 128) ++run;
    ASSERT_EQ(run % 7, 0);
    const int module = run / 7;
    EXPECT_EQ(top, margin * module);
    EXPECT_EQ(left, margin * module);
    EXPECT_EQ(img.width() % module, 0);
    EXPECT_EQ(QrCodeReader::read(img).size(), 1);
  }
  // Absurd sizes and margins stay bounded.
  EXPECT_LE(QrCodeWriter::image("x", 1 << 30, 1 << 30).width(), 8192);
  EXPECT_FALSE(QrCodeWriter::image("x", -5, -5).isNull());
}
