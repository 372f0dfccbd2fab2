/*
 * Runs the add-device QR scanner. viewDidLoad builds the window and its corner marks, and
 * setupCamera wires device, input and metadata output into a session and lays masks, link and tip
 * over the preview, while a repeating tick sweeps the scan line. A read code pauses session and
 * line behind a confirmation; OK parses it, cancel resumes past that code. Every exit goes through
 * closeScanner, whose m_closing flag stops later reads, taps and answers from acting twice. The
 * result reaches the dismiss block only after the dismissal completes.
 */
#include "device/ScanViewController.h"

#include "common/CustomNav.h"
#include "common/Helpers.h"
#include "common/PictureLabel.h"
#include "device/ProductQrFormat.h"
#include "device/ScanGuideView.h"
#include "platform/camera/CameraPermission.h"
#include "platform/camera/CaptureDevice.h"
#include "platform/camera/CaptureDeviceInput.h"
#include "platform/camera/CaptureSession.h"
#include "platform/camera/MetadataOutput.h"
#include "platform/camera/VideoPreviewLayer.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"

#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>

#include <cmath>

using namespace platform;

namespace {
// The scanning window's origin in screen points; the masks, the camera's region of interest and
// the tip all derive from these two values.
constexpr int kCodeViewLeft = 54;
constexpr int kCodeViewTop = 155;
const QColor kLinkColor(242, 54, 117);
const char* kGuideShownKey = "firstLaunchScanGuideView";

QLabel* imageView(QWidget* parent, const char* name, const QRect& frame, const QString& picture = QString()) {
  QLabel* v = PictureLabel::make(parent, name, frame, picture);
  v->show();
  return v;
}

QLabel* mask(QWidget* parent, const char* name, const QRect& frame) {
  QLabel* m = imageView(parent, name, frame);
  m->setStyleSheet("background-color: rgba(0, 0, 0, 204);");  // black at 0.8
  return m;
}

// Small phones (640 × 960 and 640 × 1136 pixels) get the smaller link font.
int linkFontPixelSize() {
  // Without a primary screen the larger size is used. For example, a 320 × 568 window at ratio 2
  // gives 640 × 1136 and so 14 px.
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return 16;
  const qreal dpr = screen->devicePixelRatio();
  const QSize mode(qRound(Window::kWidth * dpr), qRound(Window::kHeight * dpr));
  return (mode == QSize(640, 960) || mode == QSize(640, 1136)) ? 14 : 16;
}
}  // namespace

ScanViewController::ScanViewController(QObject* parent) : ViewController(parent) {}

ScanViewController::~ScanViewController() {
  cancelLine();
  qCDebug(lcUi).noquote() << "test dealloc";
}

void ScanViewController::viewDidLoad() {
  const int W = Window::kWidth;
  // The window is square, its side the screen width less 54 px on each side, which matches
  // kCodeViewLeft.
  const int s = W - 108;
  QWidget* root = view();
  root->setStyleSheet("background-color: black;");

  makeCustomNav();

  m_codeViewWid = s;
  m_codeView = new QWidget(root);
  m_codeView->setObjectName("codeView");
  m_codeView->setGeometry(kCodeViewLeft, kCodeViewTop, s, s);
  m_codeView->setStyleSheet("background: transparent;");
  imageView(m_codeView, "zbar1", QRect(0, 0, 16, 16), "zbar1");
  imageView(m_codeView, "zbar2", QRect(s - 16, 0, 16, 16), "zbar2");
  imageView(m_codeView, "zbar3", QRect(0, s - 15, 16, 16), "zbar3");
  imageView(m_codeView, "zbar4", QRect(s - 16, s - 15, 16, 16), "zbar4");

  // setupCamera also creates m_tipLabel, which the guide below keeps in front, so it must run
  // before the guide is shown.
  setupCamera();

  m_upOrdown = false;
  m_num = 0;
  m_line = imageView(m_codeView, "line", QRect(0, 4, s, 3), "zbar_line");

  scheduleLine(kLineIntervalMs);

  UserDefaults& defaults = UserDefaults::standard();
  // The flag is set before the guide is shown, so later loads skip the guide once the flag is
  // stored.
  if (!defaults.boolForKey(kGuideShownKey)) {
    defaults.setBool(kGuideShownKey, true);
    m_guide = new ScanGuideView(root->rect(), root);
    m_guide->showInView(root, m_codeView, m_tipLabel);
  }
}

void ScanViewController::viewWillAppear(bool animated) {
  ViewController::viewWillAppear(animated);
  keepScaning();
}

void ScanViewController::viewWillDisappear(bool animated) {
  ViewController::viewWillDisappear(animated);
  stopScan();
}

void ScanViewController::makeCustomNav() {
  CustomNav::setBackButton(this, [this] { backAction(); });
  CustomNav::setTitlePicture(this, "nav_kelvor", QSize(100, 20));
  CustomNav::setBarBackground(this, CustomNav::barBackground("home_nav_bg", QMargins(2, 2, 2, 2)));
}

void ScanViewController::setupCamera() {
  const int W = Window::kWidth;
  const int H = Window::kHeight;
  const int s = W - 108;
  QWidget* root = view();

  m_device = CaptureDevice::defaultVideoDevice(this);
  m_input = CaptureDeviceInput::deviceInputWithDevice(m_device, nullptr, this);
  m_output = new MetadataOutput(this);
  connect(m_output, &MetadataOutput::didOutputMetadataObjects, this,
          [this](const QList<MetadataObject>& objects) { captureOutput(m_output, objects); });

  // In the sensor's landscape orientation: the screen's vertical axis comes first.
  m_output->setRectOfInterest(QRectF(double(kCodeViewTop) / H, double(kCodeViewLeft) / W, double(s) / H, double(s) / W));

  // Input and output are added only when the session accepts them; a rejected one is simply left
  // out.
  m_session = new CaptureSession(this);
  m_session->setSessionPreset(CaptureSession::Preset::High);
  if (m_session->canAddInput(m_input)) m_session->addInput(m_input);
  if (m_session->canAddOutput(m_output)) m_session->addOutput(m_output);

  const auto status = CameraPermission::authorizationStatus();
  // With access restricted or denied, no code types are requested from the output, and the alert
  // posted to the scheduler explains why.
  if (status == CameraPermission::Status::Restricted || status == CameraPermission::Status::Denied) {
    // Shown once the screen is on the window, so it lies above the scanner, not under it.
    Scheduler::instance().post([] {
      AlertController::show(QString(), QStringLiteral("请在iPhone的“设置-隐私-相机”选项中，允许Tesma访问你的相机。"),
                            {QStringLiteral("好")});
    }, this);
  } else {
    m_output->setMetadataObjectTypes({MetadataObject::Type::QRCode});
  }

  m_preview = new VideoPreviewLayer(m_session, root);
  m_preview->setObjectName("preview");
  m_preview->setVideoGravity(VideoPreviewLayer::Gravity::ResizeAspectFill);
  m_preview->setGeometry(root->rect());
  m_preview->show();
  // Lowered so every mask and label created after it draws above the picture.
  m_preview->lower();

  // The four masks leave exactly the window clear; the bottom one also parents the manual link and
  // its underline.
  mask(root, "topMask", QRect(0, 0, W, kCodeViewTop));
  mask(root, "leftMask", QRect(0, kCodeViewTop, kCodeViewLeft, s));
  QLabel* bottom = mask(root, "bottomMask", QRect(0, kCodeViewTop + s, W, H - kCodeViewTop - s));
  mask(root, "rightMask", QRect(kCodeViewLeft + s, kCodeViewTop, kCodeViewLeft, s));

  QFont linkFont;
  linkFont.setPixelSize(linkFontPixelSize());
  const QString manual = QStringLiteral("手动连接设备");
  // The text's height within a 100 px width, then its width at that height, size the label and the
  // underline.
  const qreal textH = Helpers::heightOfString(manual, linkFont, 100);
  const qreal textW = Helpers::widthOfString(manual, linkFont, textH);
  const QString linkColor = kLinkColor.name();

  m_manualLabel = new QLabel(manual, bottom);
  m_manualLabel->setObjectName("manualLabel");
  // 7.5% of the screen height, measured from the bottom mask's top edge; the label is 100 px wide
  // and centred.
  const int labelTop = qRound(0.075 * H);
  m_manualLabel->setGeometry(bottom->width() / 2 - 50, labelTop, 100, int(std::ceil(textH)));
  m_manualLabel->setAlignment(Qt::AlignCenter);
  m_manualLabel->setFont(linkFont);
  m_manualLabel->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(linkColor));
  m_manualLabel->setCursor(Qt::PointingHandCursor);
  m_manualLabel->installEventFilter(this);
  m_manualLabel->show();

  auto* underline = new QLabel(bottom);
  underline->setObjectName("manualUnderline");
  // The underline matches the text's width rather than the label's, centred and 1 px under the
  // text.
  underline->setGeometry(qRound(bottom->width() / 2.0 - textW / 2), qRound(labelTop + textH + 1), qRound(textW), 1);
  underline->setStyleSheet(QStringLiteral("background-color: %1;").arg(linkColor));
  underline->show();

  m_tipLabel = new QLabel(QStringLiteral("请扫描二维码"), root);
  m_tipLabel->setObjectName("tipLabel");
  m_tipLabel->setGeometry(0, kCodeViewTop - 73, W, 20);
  m_tipLabel->setAlignment(Qt::AlignCenter);
  QFont tipFont;
  tipFont.setPixelSize(14);
  m_tipLabel->setFont(tipFont);
  m_tipLabel->setStyleSheet("color: white; background: transparent;");
  m_tipLabel->show();

  m_session->startRunning();
}

void ScanViewController::animation1() {
  if (!m_codeView || !m_line) return;
  const int width = m_codeView->width();
  if (!m_upOrdown) {
    ++m_num;
    m_line->setGeometry(0, 4 + 2 * m_num, width, 3);
    if (2 * m_num >= m_codeView->height() - 8) m_upOrdown = true;
  } else {
    m_num = 0;
    m_line->setGeometry(0, 4, width, 3);
    m_upOrdown = false;
  }
}

void ScanViewController::scheduleLine(qint64 intervalMs) {
  // Cancelling first keeps at most one line tick alive, whatever the previous interval was.
  cancelLine();
  m_timerInterval = intervalMs;
  m_timer = Scheduler::instance().every(intervalMs, [this] { animation1(); }, this);
}

void ScanViewController::cancelLine() {
  if (!m_timer) return;
  Scheduler::instance().cancel(m_timer);
  m_timer = 0;
}

void ScanViewController::keepScaning() {
  // The session restarts only if it exists; the line always restarts at 40 ms.
  if (m_session) m_session->startRunning();
  scheduleLine(kLineIntervalMs);
}

void ScanViewController::stopScan() { cancelLine(); }

// Restarts only the line, at the slower 50 ms, and leaves the session as it is.
void ScanViewController::restartScan() { scheduleLine(kRestartIntervalMs); }

void ScanViewController::captureOutput(MetadataOutput* output, const QList<MetadataObject>& objects) {
  Q_UNUSED(output);
  // Reads that arrive after closing has begun are dropped, so nothing is reported twice.
  if (objects.isEmpty() || m_closing) return;
  // The answered code stays in front of the camera while the user moves on (to the manual
  // link, say): it is not reported again until it has been out of view for a moment.
  const qint64 now = Scheduler::instance().nowMs();
  // For example, a code answered at 0 ms and read again at 900 ms stays ignored and its time moves
  // to 900. If it is then unseen until 1900 ms or later, it counts as new.
  if (now - m_answeredReadMs >= kCodeAwayMs) m_answeredCode.clear();
  QList<MetadataObject> fresh;
  for (const MetadataObject& o : objects) {
    // Each sighting of the answered code renews its time; every other code is kept as new, and
    // only the first of those is used.
    if (!m_answeredCode.isEmpty() && o.stringValue == m_answeredCode) m_answeredReadMs = now;
    else fresh << o;
  }
  if (fresh.isEmpty()) return;
  const MetadataObject& first = fresh.first();
  // Camera and line stop while the confirmation is up; keepScaning restarts both if the user
  // cancels.
  if (m_session) m_session->stopRunning();
  cancelLine();
  m_scanedSerialStr = first.stringValue;
  QPointer<ScanViewController> self(this);
  AlertController::show(QString(), QStringLiteral("扫描成功"), {QStringLiteral("取消"), QStringLiteral("OK")},
                        [self](int index) {
                          if (self) self->alertViewClickedButtonAtIndex(index);
                        }, 0);
}

void ScanViewController::alertViewClickedButtonAtIndex(int buttonIndex) {
  if (buttonIndex == 1) {
    analyzeScanedSerialStr(m_scanedSerialStr);
  } else {
    // Any index but 1 resumes scanning and ignores this code until it has been out of view for
    // kCodeAwayMs.
    keepScaningPast(m_scanedSerialStr);
  }
}

void ScanViewController::keepScaningPast(const QString& answeredCode) {
  // Timed from the answer, so the code is ignored for at least kCodeAwayMs even if the camera
  // never sees it again.
  m_answeredCode = answeredCode;
  m_answeredReadMs = Scheduler::instance().nowMs();
  keepScaning();
}

void ScanViewController::analyzeScanedSerialStr(const QString& text) {
  const ProductQrFormat::Result result = ProductQrFormat::parse(text);
  QPointer<ScanViewController> self(this);
  switch (result.outcome) {
    case ProductQrFormat::Result::Outcome::NotProductCode:
      // Reset for each new message, so the flag reflects only this alert's answer.
      m_notProductAnswered = false;
      m_notProductAlert = AlertController::show(QStringLiteral("提示"), QStringLiteral("非产品二维码"), {QStringLiteral("OK")},
                                                [self](int) {
                                                  if (self) self->m_notProductAnswered = true;
                                                });
      // After kNotProductCloseMs the scanner closes whether or not the alert was answered; the
      // check runs first, while the alert's pointer still shows whether it is up.
      Scheduler::instance().after(kNotProductCloseMs, [this] {
        // The message outlives the scanner: if it is still unanswered it stays on screen.
        const bool stillShown = m_notProductAlert && !m_notProductAnswered;
        closeScanner([stillShown] {
          if (stillShown)
            AlertController::show(QStringLiteral("提示"), QStringLiteral("非产品二维码"), {QStringLiteral("OK")});
        });
      }, this);
      return;
    case ProductQrFormat::Result::Outcome::MisnamedCode:
      // Once read, scanning goes on, so the user can try another code.
      AlertController::show(QStringLiteral("提示"), QStringLiteral("产品二维码命名有误"), {QStringLiteral("OK")},
                            [self, text](int) {
                              // Skipped once the scanner is closing, so an answer arriving during
                              // the dismissal does not restart the camera.
                              if (self && !self->m_closing) self->keepScaningPast(text);
                            });
      return;
    case ProductQrFormat::Result::Outcome::Parsed: {
      const QString serial = result.serial;
      // The block and the serial are copied into the completion, which touches nothing of this
      // screen when it runs after the dismissal.
      closeScanner([block = m_dismissScanVC, serial] {
        if (block) block(kKindScanned, serial);
      });
      return;
    }
  }
}

void ScanViewController::tapToManualConnect() {
  closeScanner([block = m_dismissScanVC] {
    if (block) block(kKindManual, QString());
  });
}

void ScanViewController::backAction() { closeScanner({}); }

void ScanViewController::closeScanner(std::function<void()> afterClosing) {
  if (m_closing) return;  // a second tap while closing must not report twice
  m_closing = true;
  cancelLine();
  // Inside a presented navigation stack, the stack's presenter dismisses the whole stack;
  // otherwise this screen's presenter, or this screen itself, does the dismissing.
  ViewController* presented = this;
  if (NavigationController* nav = navigationController(); nav && nav->presentingViewController())
    presented = nav;
  if (ViewController* presenter = presented->presentingViewController())
    presenter->dismissViewControllerAnimated(true, std::move(afterClosing));
  else
    dismissViewControllerAnimated(true, std::move(afterClosing));
}

bool ScanViewController::eventFilter(QObject* watched, QEvent* event) {
  // The event type first: the link is still watched while Qt destroys it, and converting the
  // pointer then would cast an object that is no longer a label.
  const QEvent::Type type = event->type();
  if ((type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease) && watched == m_manualLabel) {
    // Both press and release are consumed so the link never reaches default handling; only the
    // release opens the manual list.
    if (type == QEvent::MouseButtonRelease) tapToManualConnect();
    return true;
  }
  return ViewController::eventFilter(watched, event);
}
