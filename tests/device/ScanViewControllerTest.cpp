/*
 * Tests the QR scanner screen by feeding it synthetic camera frames, with its result delivered
 * through the dismiss callback. The fixture builds a window whose root stack holds a plain landing
 * screen. `present` puts the scanner in a stack of its own and presents it modally, and every
 * callback is recorded along with whether that stack was still presented at the time. `showCode`
 * holds a generated code image up to the camera and films frames until an alert appears. The tests
 * cover the confirm, cancel, not-product and misnamed flows, the manual link and back button, the
 * camera permission states, layout geometry, the scan line's timing and the first-run guide.
 */
#include "device/ScanGuideView.h"
#include "device/ScanViewController.h"
#include "platform/camera/CameraPermission.h"
#include "platform/camera/CaptureSession.h"
#include "platform/camera/MetadataOutput.h"
#include "platform/camera/QrCodeWriter.h"
#include "platform/camera/SyntheticFrameSource.h"
#include "platform/camera/VideoPreviewLayer.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Window.h"
#include "support/AppTestFixture.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <memory>

using namespace platform;

namespace {
// `kind` is compared with ScanViewController::kKindScanned or kKindManual.
struct ScanResult {
  int kind;
  QString serial;
  bool scannerStillShown;  // was the scanner still on screen when the result arrived?
};

class ScanViewControllerTest : public AppTestFixture {
protected:
  // The camera backend and permission are set before any scanner exists. A test that needs another
  // permission or backend changes it before calling `present`.
  void SetUp() override {
    qputenv("KELVOR_CAMERA_BACKEND", "synthetic");
    CameraPermission::setAuthorizationStatus(CameraPermission::Status::Authorized);
    win = std::make_unique<Window>();
    win->makeKeyAndVisible();
    landing = new ViewController;
    rootNav = new NavigationController(landing);
    win->setRootViewController(rootNav);
  }
  // The window goes first, taking the presented screens with it, and then `settle` lets the
  // resulting pending events run.
  void TearDown() override {
    win.reset();
    settle();
  }

  // Presents the scanner in a stack of its own, as the add-device page does.
  void present(bool guideAlreadySeen = true) {
    // Passing false leaves the stored flag as it is, so a first presentation shows the guide. As
    // GuideShowsOnceAndGoesOnATap checks, presenting also stores the flag as true.
    if (guideAlreadySeen) UserDefaults::standard().setBool("firstLaunchScanGuideView", true);
    scanner = new ScanViewController;
    // Recording `scannerShown()` at call time lets tests check that the result arrives only after
    // the scanner's stack has left the presented list.
    scanner->setDismissScanVC([this](int kind, const QString& serial) {
      results.append({kind, serial, scannerShown()});
    });
    scanNav = new NavigationController(scanner);
    rootNav->presentViewController(scanNav, true);
    settle();
  }

  // `scanNav` is a QPointer, so this reads false once the stack has been deleted as well as once
  // it is dismissed.
  bool scannerShown() const { return scanNav && win->presentedViewControllers().contains(scanNav.data()); }

  // Holds `text` up to the camera and films until the scanner reacts.
  bool showCode(const QString& text) {
    SyntheticFrameSource::setHeldImage(QrCodeWriter::image(text));
    // At most 20 frames are filmed, and the loop stops at the first alert; the return value says
    // whether one is up.
    for (int i = 0; i < 20 && !alert(); ++i) filmOneFrame(scanner->output(), [] { return alert() != nullptr; });
    return alert() != nullptr;
  }
  // A notice with one "OK" button is up, saying `message`.
  static void expectNotice(const QString& message) {
    ASSERT_NE(alert(), nullptr);
    EXPECT_EQ(alert()->alertTitle(), "提示");
    EXPECT_EQ(alert()->message(), message);
    EXPECT_EQ(alert()->buttonTitles(), QStringList{"OK"});
  }

  std::unique_ptr<Window> win;
  ViewController* landing = nullptr;
  NavigationController* rootNav = nullptr;
  QPointer<ScanViewController> scanner;
  QPointer<NavigationController> scanNav;
  QList<ScanResult> results;
};
}  // namespace

// A code that parses brings up a two-button confirm and stops both the session and the line. The
// raw scanned text is kept, not the built serial.
TEST_F(ScanViewControllerTest, ProductCodeConfirmedClosesThenReportsTheSerial) {
  present();
  ASSERT_TRUE(scanner->session()->isRunning());
  ASSERT_TRUE(showCode("serialnum=Orbix-A1B2C3D4E5F6"));
  AlertController* confirm = alert();
  EXPECT_EQ(confirm->alertTitle(), "");
  EXPECT_EQ(confirm->message(), "扫描成功");
  EXPECT_EQ(confirm->buttonTitles(), (QStringList{"取消", "OK"}));
  EXPECT_FALSE(scanner->session()->isRunning());
  EXPECT_FALSE(scanner->isLineMoving());
  EXPECT_EQ(scanner->scanedSerialStr(), "serialnum=Orbix-A1B2C3D4E5F6");

  // Still the one alert however long the code stays in front of the camera.
  advance(1000);
  EXPECT_EQ(win->presentedViewControllers().size(), 2);

  // Button 1 is OK. The callback fires only after the scanner has closed and been deleted, and it
  // carries the serial built as A1B2C3D4E5F6 + 0105.
  confirm->pressButton(1);
  settle();
  ASSERT_EQ(results.size(), 1);
  EXPECT_EQ(results[0].kind, ScanViewController::kKindScanned);
  EXPECT_EQ(results[0].serial, "A1B2C3D4E5F60105");
  EXPECT_FALSE(results[0].scannerStillShown);
  EXPECT_TRUE(scanner.isNull());
  EXPECT_EQ(topScreen(), landing);
  EXPECT_EQ(alert(), nullptr);
}

// Cancel (button 0) resumes from the line position where the alert stopped it. One kLineIntervalMs
// later, `num` has moved on by exactly one.
TEST_F(ScanViewControllerTest, CancelResumesScanningAndTheLineWhereItStood) {
  present();
  advance(200);  // five line steps
  ASSERT_TRUE(showCode("abc?serialnum=Orbix07-A1B2C3D4E5F6"));
  const int stoodAt = scanner->num();
  EXPECT_GT(stoodAt, 0);
  alert()->pressButton(0);
  settle();
  EXPECT_EQ(alert(), nullptr);
  EXPECT_TRUE(scanner->session()->isRunning());
  EXPECT_TRUE(scanner->isLineMoving());
  EXPECT_EQ(scanner->num(), stoodAt);
  advance(ScanViewController::kLineIntervalMs);
  EXPECT_EQ(scanner->num(), stoodAt + 1);
  EXPECT_TRUE(results.isEmpty());

  // The answered code, still in front of the camera, is not reported again, so the manual link
  // stays within reach.
  for (int i = 0; i < 30; ++i) filmOneFrame(scanner->output());
  EXPECT_EQ(alert(), nullptr);
  EXPECT_TRUE(scanner->session()->isRunning());

  // Out of view for a moment and shown again, it is read again and this time accepted.
  SyntheticFrameSource::clearImage();
  // Empty frames are filmed for at least kCodeAwayMs of frame time. After that gap the same code
  // counts as new and is read again.
  for (qint64 t = 0; t < ScanViewController::kCodeAwayMs; t += SyntheticFrameSource::kFrameIntervalMs)
    filmOneFrame(scanner->output());
  ASSERT_TRUE(showCode("abc?serialnum=Orbix07-A1B2C3D4E5F6"));
  alert()->pressButton(1);
  settle();
  ASSERT_EQ(results.size(), 1);
  // The model word here gives the suffix 0107 rather than 0105.
  EXPECT_EQ(results[0].serial, "A1B2C3D4E5F60107");
}

// Both codes parse but yield no serial, and pressing OK still reports kKindScanned, with a null
// serial, after the scanner closes. The scanner is presented again when the previous pass closed
// it.
TEST_F(ScanViewControllerTest, ParsedCodeWithoutSerialStillReportsKindTwo) {
  present();
  for (const QString& text : {QStringLiteral("serialnum=orbix-A1B2C3D4E5F6"), QStringLiteral("serialnum=Orbix-X")}) {
    results.clear();
    if (!scanner) present();
    ASSERT_TRUE(showCode(text)) << text.toStdString();
    alert()->pressButton(1);
    settle();
    ASSERT_EQ(results.size(), 1) << text.toStdString();
    EXPECT_EQ(results[0].kind, ScanViewController::kKindScanned);
    EXPECT_TRUE(results[0].serial.isNull());
    EXPECT_FALSE(results[0].scannerStillShown);
  }
}

TEST_F(ScanViewControllerTest, ManualLinkClosesThenAsksForTheManualList) {
  present();
  QLabel* link = scanner->manualLabel();
  ASSERT_NE(link, nullptr);
  EXPECT_EQ(link->text(), "手动连接设备");
  QTest::mouseClick(link, Qt::LeftButton);
  // The second tap lands while the scanner is closing; only one result is recorded.
  QTest::mouseClick(link, Qt::LeftButton);  // a second tap while closing reports nothing more
  settle();
  ASSERT_EQ(results.size(), 1);
  EXPECT_EQ(results[0].kind, ScanViewController::kKindManual);
  EXPECT_TRUE(results[0].serial.isNull());
  EXPECT_FALSE(results[0].scannerStillShown);
  EXPECT_EQ(topScreen(), landing);
}

TEST_F(ScanViewControllerTest, BackButtonClosesWithoutAResult) {
  present();
  // Item 1 of the left bar items is the back button; item 0 is a fixed space, as
  // LayoutNavigationAndRegionOfInterest checks.
  auto* back = qobject_cast<QPushButton*>(scanner->navigationItem()->leftBarButtonItems().value(1).customView.data());
  ASSERT_NE(back, nullptr);
  back->click();
  settle();
  EXPECT_TRUE(results.isEmpty());
  EXPECT_TRUE(scanner.isNull());
  EXPECT_EQ(topScreen(), landing);
}

// The link is watched until its last moment: the window can go with the scanner up mid-press
// (the sanitizer build catches a filter that converts its pointers while Qt destroys the label).
TEST_F(ScanViewControllerTest, TheWindowCanCloseWhileTheLinkIsHeld) {
  present();
  // The label is still pressed when the window is destroyed. The scanner must go with the window,
  // and no result may be reported.
  QTest::mousePress(scanner->manualLabel(), Qt::LeftButton);
  win.reset();
  settle();
  EXPECT_TRUE(scanner.isNull());
  EXPECT_TRUE(results.isEmpty());
}

// After OK on the confirm, the notice appears. The scanner stays presented until exactly
// kNotProductCloseMs has passed and then closes without a result, while the notice stays until it
// is answered.
TEST_F(ScanViewControllerTest, NotAProductCodeClosesAfterOneSecondWithoutAResult) {
  present();
  ASSERT_TRUE(showCode("https://example.com/hello"));
  alert()->pressButton(1);
  settle();
  ASSERT_NO_FATAL_FAILURE(expectNotice("非产品二维码"));
  advance(ScanViewController::kNotProductCloseMs - 1);
  EXPECT_TRUE(scannerShown());
  advance(1);
  settle();
  EXPECT_FALSE(scannerShown());
  EXPECT_TRUE(results.isEmpty());
  // The unanswered message stays on screen over the page beneath until it is read.
  ASSERT_NE(alert(), nullptr);
  EXPECT_EQ(alert()->message(), "非产品二维码");
  alert()->pressButton(0);
  settle();
  EXPECT_EQ(alert(), nullptr);
  EXPECT_EQ(topScreen(), landing);
}

TEST_F(ScanViewControllerTest, NotAProductCodeAnsweredBeforeTheCloseLeavesNothingBehind) {
  present();
  // Two keys in one code is not a product code. Answering the notice before the delay ends still
  // lets the scanner close, and afterwards no alert is left.
  ASSERT_TRUE(showCode("serialnum=a&serialnum=b"));
  alert()->pressButton(1);
  settle();
  alert()->pressButton(0);
  advance(ScanViewController::kNotProductCloseMs);
  settle();
  EXPECT_FALSE(scannerShown());
  EXPECT_EQ(alert(), nullptr);
  EXPECT_TRUE(results.isEmpty());
}

// A misnamed code does not close the scanner, even two seconds later. Once the notice is answered,
// scanning resumes, the same code held in view is ignored, and a different code is read at once.
TEST_F(ScanViewControllerTest, MisnamedCodeSaysSoAndScanningGoesOn) {
  present();
  ASSERT_TRUE(showCode("serialnum=Orbix-A1B2-C3D4E5F6"));
  alert()->pressButton(1);
  settle();
  ASSERT_NO_FATAL_FAILURE(expectNotice("产品二维码命名有误"));
  advance(2000);
  EXPECT_TRUE(scannerShown());
  alert()->pressButton(0);
  settle();
  EXPECT_TRUE(scanner->session()->isRunning());
  EXPECT_TRUE(scanner->isLineMoving());
  EXPECT_TRUE(results.isEmpty());
  // The same misnamed code, still held up, does not start the questions over.
  for (int i = 0; i < 30; ++i) filmOneFrame(scanner->output());
  EXPECT_EQ(alert(), nullptr);
  // Another code is read at once.
  ASSERT_TRUE(showCode("serialnum=Orbix-A1B2C3D4E5F6"));
  EXPECT_EQ(alert()->message(), "扫描成功");
}

// The explanation alert is the last presented controller, above the scanner's stack. After it is
// dismissed, the session and line still run, but with no metadata types set, a held code never
// raises an alert.
TEST_F(ScanViewControllerTest, DeniedCameraExplainsAndNeverDetects) {
  CameraPermission::setAuthorizationStatus(CameraPermission::Status::Denied);
  present();
  ASSERT_NE(alert(), nullptr);
  EXPECT_EQ(alert()->alertTitle(), "");
  EXPECT_EQ(alert()->message(), "请在iPhone的“设置-隐私-相机”选项中，允许Tesma访问你的相机。");
  EXPECT_EQ(alert()->buttonTitles(), QStringList{"好"});
  // The alert lies above the scanner.
  EXPECT_EQ(win->presentedViewControllers().last(), alert());
  alert()->pressButton(0);
  settle();
  EXPECT_TRUE(scanner->output()->metadataObjectTypes().isEmpty());
  EXPECT_TRUE(scanner->session()->isRunning());
  EXPECT_TRUE(scanner->isLineMoving());
  SyntheticFrameSource::setHeldImage(QrCodeWriter::image("serialnum=Orbix-A1B2C3D4E5F6"));
  advance(1000);
  // The check waits until the output has finished any frame in progress, so a late detection would
  // have had its chance to show an alert.
  waitFor([this] { return !scanner->output()->isBusy(); });
  settle();
  EXPECT_EQ(alert(), nullptr);
}

TEST_F(ScanViewControllerTest, RestrictedCameraGetsTheSameExplanation) {
  CameraPermission::setAuthorizationStatus(CameraPermission::Status::Restricted);
  present();
  ASSERT_NE(alert(), nullptr);
  EXPECT_EQ(alert()->message(), "请在iPhone的“设置-隐私-相机”选项中，允许Tesma访问你的相机。");
}

// With permission undecided, presenting asks for it; the status becomes Authorized, no alert is
// shown, and codes are read.
TEST_F(ScanViewControllerTest, UndecidedCameraAsksAndThenScans) {
  CameraPermission::setAuthorizationStatus(CameraPermission::Status::NotDetermined);
  present();
  EXPECT_EQ(alert(), nullptr);
  EXPECT_EQ(CameraPermission::authorizationStatus(), CameraPermission::Status::Authorized);
  ASSERT_TRUE(showCode("serialnum=Orbix-A1B2C3D4E5F6"));
  EXPECT_EQ(alert()->message(), "扫描成功");
}

// The none backend yields no device or input. The session still reports running but never films,
// and the manual link still works.
TEST_F(ScanViewControllerTest, NoCameraStillBuildsTheScreen) {
  qputenv("KELVOR_CAMERA_BACKEND", "none");
  present();
  EXPECT_EQ(scanner->device(), nullptr);
  EXPECT_EQ(scanner->input(), nullptr);
  EXPECT_TRUE(scanner->session()->isRunning());
  EXPECT_FALSE(scanner->session()->isFilming());
  QTest::mouseClick(scanner->manualLabel(), Qt::LeftButton);
  settle();
  ASSERT_EQ(results.size(), 1);
  EXPECT_EQ(results[0].kind, ScanViewController::kKindManual);
}

// The view is 375 × 667. The 267 px square starts at x 54 = (375 − 267) / 2 and y 155, and four
// masks frame it: the bottom mask starts at 155 + 267 = 422 with height 667 − 422 = 245, and the
// right mask starts at 54 + 267 = 321.
TEST_F(ScanViewControllerTest, LayoutNavigationAndRegionOfInterest) {
  present();
  EXPECT_EQ(scanner->codeView()->geometry(), QRect(54, 155, 267, 267));
  EXPECT_EQ(scanner->codeViewWid(), 267.0);
  for (const auto& [name, rect] : std::initializer_list<std::pair<const char*, QRect>>{
           {"zbar1", {0, 0, 16, 16}}, {"zbar2", {251, 0, 16, 16}}, {"zbar3", {0, 252, 16, 16}}, {"zbar4", {251, 252, 16, 16}}}) {
    auto* corner = scanner->codeView()->findChild<QLabel*>(name);
    ASSERT_NE(corner, nullptr) << name;
    EXPECT_EQ(corner->geometry(), rect) << name;
  }
  QWidget* v = scanner->view();
  const std::pair<const char*, QRect> masks[] = {{"topMask", {0, 0, 375, 155}},
                                                 {"leftMask", {0, 155, 54, 267}},
                                                 {"bottomMask", {0, 422, 375, 245}},
                                                 {"rightMask", {321, 155, 54, 267}}};
  for (const auto& [name, rect] : masks) {
    auto* m = v->findChild<QLabel*>(name);
    ASSERT_NE(m, nullptr) << name;
    EXPECT_EQ(m->geometry(), rect) << name;
  }
  EXPECT_EQ(scanner->tipLabel()->geometry(), QRect(0, 82, 375, 20));
  EXPECT_EQ(scanner->tipLabel()->text(), "请扫描二维码");
  EXPECT_EQ(scanner->manualLabel()->parentWidget()->objectName(), "bottomMask");
  // 375 / 2 − 50 = 137.5, truncated to 137 by integer division, centres the 100 px link within the
  // bottom mask.
  EXPECT_EQ(scanner->manualLabel()->x(), 375 / 2 - 50);
  EXPECT_EQ(scanner->manualLabel()->y(), 50);
  EXPECT_EQ(scanner->manualLabel()->width(), 100);
  EXPECT_EQ(scanner->preview()->geometry(), v->rect());
  // Index 0 among the view's children puts the preview at the bottom of the stacking order, under
  // the masks.
  EXPECT_EQ(v->children().indexOf(scanner->preview()), 0);  // lowest
  EXPECT_EQ(scanner->line()->geometry(), QRect(0, 4, 267, 3));

  const QRectF roi = scanner->output()->rectOfInterest();
  // The region of interest takes its x from the vertical offset over the height (155 / 667) and
  // its y from the horizontal offset over the width (54 / 375); width and height are swapped the
  // same way.
  EXPECT_DOUBLE_EQ(roi.x(), 155.0 / 667);
  EXPECT_DOUBLE_EQ(roi.y(), 54.0 / 375);
  EXPECT_DOUBLE_EQ(roi.width(), 267.0 / 667);
  EXPECT_DOUBLE_EQ(roi.height(), 267.0 / 375);
  EXPECT_EQ(scanner->output()->metadataObjectTypes(), QList<MetadataObject::Type>{MetadataObject::Type::QRCode});

  const auto left = scanner->navigationItem()->leftBarButtonItems();
  ASSERT_EQ(left.size(), 2);
  EXPECT_EQ(left[0].customView, nullptr);
  EXPECT_EQ(left[0].fixedSpace, -5);
  EXPECT_EQ(left[1].customView->objectName(), "nav_back");
  EXPECT_EQ(left[1].customView->size(), QSize(25, 25));
  ASSERT_NE(scanner->navigationItem()->titleView(), nullptr);
  EXPECT_EQ(scanner->navigationItem()->titleView()->objectName(), "nav_kelvor");
  EXPECT_EQ(scanner->navigationItem()->titleView()->size(), QSize(100, 20));
}

// Each tick sets the line's y to 4 + 2·num: one tick gives 6, and at num 130 it is 264. The next
// tick sets num back to 0, puts y back at 4 and flips `upOrdown`.
TEST_F(ScanViewControllerTest, ScanLineWalksDownAndJumpsBack) {
  present();
  const qint64 tick = ScanViewController::kLineIntervalMs;
  advance(tick);
  EXPECT_EQ(scanner->line()->y(), 6);
  // 2·num reaches 267 − 8 at num 130: the line is then at 264 and goes back on the next tick.
  advance(129 * tick);
  EXPECT_EQ(scanner->num(), 130);
  EXPECT_EQ(scanner->line()->y(), 264);
  EXPECT_TRUE(scanner->upOrdown());
  advance(tick);
  EXPECT_EQ(scanner->num(), 0);
  EXPECT_EQ(scanner->line()->geometry(), QRect(0, 4, 267, 3));
  EXPECT_FALSE(scanner->upOrdown());
  advance(tick);
  EXPECT_EQ(scanner->line()->y(), 6);

  // Leaving the screen stops only the line; the camera goes on.
  scanner->beginAppearance(false, false);
  scanner->endAppearance(false, false);
  EXPECT_FALSE(scanner->isLineMoving());
  EXPECT_TRUE(scanner->session()->isRunning());
  const int at = scanner->num();
  advance(10 * tick);
  EXPECT_EQ(scanner->num(), at);

  // After `restartScan` the line steps every kRestartIntervalMs and carries on from the `num`
  // where it stopped.
  scanner->restartScan();
  EXPECT_EQ(scanner->lineIntervalMs(), ScanViewController::kRestartIntervalMs);
  advance(ScanViewController::kRestartIntervalMs);
  EXPECT_EQ(scanner->num(), at + 1);
}

// On a first presentation, the guide covers the same four regions as the masks, with its tip box
// at 422 + 15. The tip label stays above it in the child order. The guide fades in over kShowMs
// while scanning continues underneath.
TEST_F(ScanViewControllerTest, GuideShowsOnceAndGoesOnATap) {
  present(false);
  EXPECT_TRUE(UserDefaults::standard().boolForKey("firstLaunchScanGuideView"));
  QPointer<ScanGuideView> guide = scanner->guideView();
  ASSERT_FALSE(guide.isNull());
  EXPECT_EQ(guide->parentWidget(), scanner->view());
  EXPECT_EQ(guide->topView()->geometry(), QRect(0, 0, 375, 155));
  EXPECT_EQ(guide->leftView()->geometry(), QRect(0, 155, 54, 267));
  EXPECT_EQ(guide->rightView()->geometry(), QRect(321, 155, 54, 267));
  EXPECT_EQ(guide->bottomView()->geometry(), QRect(0, 422, 375, 245));
  EXPECT_EQ(guide->tipBgView()->y(), 422 + 15);
  EXPECT_EQ(guide->tipBgLB()->text(), "开启补光灯并扫描包装内二维码或选择“手动连接设备”");
  // The tip stays above the guide.
  const auto siblings = scanner->view()->children();
  EXPECT_GT(siblings.indexOf(scanner->tipLabel()), siblings.indexOf(guide.data()));
  EXPECT_DOUBLE_EQ(guide->alpha(), 0.0);
  advance(ScanGuideView::kShowMs);
  EXPECT_DOUBLE_EQ(guide->alpha(), 1.0);

  // The camera keeps scanning under the guide.
  EXPECT_TRUE(scanner->session()->isRunning());
  EXPECT_TRUE(scanner->isLineMoving());

  // A tap starts a fade lasting kDismissMs. Ten milliseconds before its end the guide still exists
  // with alpha above zero; after the last ten it has been deleted.
  QTest::mouseClick(guide.data(), Qt::LeftButton, {}, QPoint(10, 10));
  advance(ScanGuideView::kDismissMs - 10);
  ASSERT_FALSE(guide.isNull());
  EXPECT_GT(guide->alpha(), 0.0);
  advance(10);
  settle();
  EXPECT_TRUE(guide.isNull());

  // A second scanner has no guide.
  QTest::mouseClick(scanner->manualLabel(), Qt::LeftButton);
  settle();
  // The flag was stored by the first presentation, so presenting again with false shows no guide.
  present(false);
  EXPECT_TRUE(scanner->guideView() == nullptr);
}
