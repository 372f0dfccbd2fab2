#pragma once

#include "platform/ui/ViewController.h"

#include <QPoint>
#include <QPointer>

#include <functional>

#include "device/ConnectGuideView.h"
#include <QLabel>
class QWidget;

// The add-device landing page: a swipe up opens the QR scanner, whose result leads to the
// connecting screen (a scanned serial) or the manual device list. Opening it drops the current
// Bluetooth connection. After a failed connection it shows its connect-failed look.
class ConnectTesmaVC : public platform::ViewController {
  Q_OBJECT
public:
  enum class SwipeDirection { Up, Down, Left, Right };
  // Called with true by the screens that pop back here after a failed connection.
  using ConnectFailedBlock = std::function<void(bool failed)>;

  static constexpr int kSwipeMinDistance = 30;

  explicit ConnectTesmaVC(QObject* parent = nullptr);

  bool isHideBottomViews() const { return m_isHideBottomViews; }
  void setIsHideBottomViews(bool hide) { m_isHideBottomViews = hide; }
  ConnectFailedBlock connectFailedBlcok() const { return m_connectFailedBlcok; }
  void setConnectFailedBlcok(ConnectFailedBlock block) { m_connectFailedBlcok = std::move(block); }

  void whenConnectFailed();
  // The swipe on upImgV; only upwards opens the scanner.
  void swipeHandle(SwipeDirection direction);
  void makeCustomNav();
  void backAction();
  void didReceiveMemoryWarning() {}

  QLabel* upImgV() const { return m_upImgV; }
  QLabel* slideTipLB() const { return m_slideTipLB; }
  QLabel* upArrowIV() const { return m_upArrowIV; }
  QLabel* connectTipLabel() const { return m_connectTipLabel; }
  QLabel* centerImage() const { return m_centerImage; }
  QLabel* centerBgImage() const { return m_centerBgImage; }
  QWidget* tipViewOne() const { return m_tipViewOne; }
  QLabel* pointOne() const { return m_pointOne; }
  QLabel* pointTwo() const { return m_pointTwo; }
  QLabel* pointThree() const { return m_pointThree; }
  ConnectGuideView* guideView() const { return m_guide; }
  bool isShowingFailedLook() const { return m_failedLook; }

protected:
  void loadView() override;
  void viewDidLoad() override;
  void viewDidAppear(bool animated) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void scannerFinished(int kind, const QString& serial);

  QPointer<QLabel> m_upImgV;
  QPointer<QLabel> m_slideTipLB;
  QPointer<QLabel> m_upArrowIV;
  QPointer<QLabel> m_connectTipLabel;
  QPointer<QLabel> m_centerImage;
  QPointer<QLabel> m_centerBgImage;
  QPointer<QWidget> m_tipViewOne;
  QPointer<QLabel> m_pointOne;
  QPointer<QLabel> m_pointTwo;
  QPointer<QLabel> m_pointThree;
  bool m_isHideBottomViews = false;
  ConnectFailedBlock m_connectFailedBlcok;
  QPointer<ConnectGuideView> m_guide;
  QPoint m_pressAt;
  bool m_pressed = false;
  bool m_failedLook = false;
};
