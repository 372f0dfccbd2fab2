#pragma once

#include "device/ScanGuideView.h"
#include "platform/camera/MetadataObject.h"
#include "platform/foundation/Scheduler.h"
#include "platform/ui/ViewController.h"

#include <QPointer>
#include <QString>

#include <functional>

class QLabel;

namespace platform {
class AlertController;
class CaptureDevice;
class CaptureDeviceInput;
class CaptureSession;
class MetadataOutput;
class VideoPreviewLayer;
}  // namespace platform

// The QR scanner for adding a device: camera picture with a scanning window, a moving scan line,
// a tip and a link to the manual device list. Presented modally in a navigation stack of its
// own; it closes itself and then hands its result to `dismissScanVC`.
class ScanViewController : public platform::ViewController {
  Q_OBJECT
public:
  static constexpr int kKindManual = 1;   // the user asked for the manual device list
  static constexpr int kKindScanned = 2;  // a code was read and parsed, serial or nothing
  static constexpr qint64 kLineIntervalMs = 40;
  static constexpr qint64 kRestartIntervalMs = 50;
  static constexpr qint64 kNotProductCloseMs = 1000;
  // A code the user has answered counts as new again once it was not read for this long.
  static constexpr qint64 kCodeAwayMs = 1000;

  // (kind, serial); a null serial means nothing. Runs once the scanner has closed.
  using DismissScanBlock = std::function<void(int kind, const QString& serial)>;

  explicit ScanViewController(QObject* parent = nullptr);
  ~ScanViewController() override;

  DismissScanBlock dismissScanVC() const { return m_dismissScanVC; }
  void setDismissScanVC(DismissScanBlock block) { m_dismissScanVC = std::move(block); }

  void makeCustomNav();
  void backAction();
  void setupCamera();
  void animation1();
  void keepScaning();
  // Scans on, past a code the user has just answered.
  void keepScaningPast(const QString& answeredCode);
  void stopScan();
  void restartScan();
  // The detector's report (main thread).
  void captureOutput(platform::MetadataOutput* output, const QList<platform::MetadataObject>& objects);
  // The "扫描成功" confirmation: 0 = "取消", 1 = "OK".
  void alertViewClickedButtonAtIndex(int buttonIndex);
  void analyzeScanedSerialStr(const QString& text);
  void tapToManualConnect();

  platform::CaptureDevice* device() const { return m_device; }
  platform::CaptureDeviceInput* input() const { return m_input; }
  platform::MetadataOutput* output() const { return m_output; }
  platform::CaptureSession* session() const { return m_session; }
  platform::VideoPreviewLayer* preview() const { return m_preview; }
  QLabel* line() const { return m_line; }
  QLabel* manualLabel() const { return m_manualLabel; }
  QLabel* tipLabel() const { return m_tipLabel; }
  QWidget* codeView() const { return m_codeView; }
  ScanGuideView* guideView() const { return m_guide; }
  double codeViewWid() const { return m_codeViewWid; }
  int num() const { return m_num; }
  bool upOrdown() const { return m_upOrdown; }
  bool isLineMoving() const { return m_timer != 0; }
  qint64 lineIntervalMs() const { return m_timerInterval; }
  QString scanedSerialStr() const { return m_scanedSerialStr; }

protected:
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void scheduleLine(qint64 intervalMs);
  void cancelLine();
  void closeScanner(std::function<void()> afterClosing);

  // Fields in the order the screen has always kept them.
  int m_num = 0;
  bool m_upOrdown = false;
  platform::Scheduler::TimerId m_timer = 0;
  qint64 m_timerInterval = 0;
  QWidget* m_codeView = nullptr;
  QString m_scanedSerialStr;
  // The code last answered without leaving the scanner, and when it was last read.
  QString m_answeredCode;
  qint64 m_answeredReadMs = 0;
  double m_codeViewWid = 0;
  platform::CaptureDevice* m_device = nullptr;
  platform::CaptureDeviceInput* m_input = nullptr;
  platform::MetadataOutput* m_output = nullptr;
  platform::CaptureSession* m_session = nullptr;
  platform::VideoPreviewLayer* m_preview = nullptr;
  QLabel* m_line = nullptr;
  DismissScanBlock m_dismissScanVC;
  QLabel* m_manualLabel = nullptr;
  QLabel* m_tipLabel = nullptr;

  QPointer<ScanGuideView> m_guide;
  QPointer<platform::AlertController> m_notProductAlert;
  bool m_notProductAnswered = false;
  bool m_closing = false;
};
