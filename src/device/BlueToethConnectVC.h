#pragma once

#include "common/BaseViewController.h"
#include "common/Helpers.h"
#include "platform/ble/Peripheral.h"
#include "platform/foundation/Scheduler.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/GifPlayer.h"

#include <QPointer>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <optional>

#include <QLabel>

class ConnectTesmaVC;

// Connects the device being added (given its serial), names it, stores it in the device
// registry as the current device, then takes the user on: a selfie light to a new home stack,
// a mirror to the WiFi form. A looping animation plays meanwhile.
//
// It moves on only once the device is stored, and never waits for ever: a connection that
// does not complete, or a device that sends no usable status, ends in the same time-out
// question ("不重连" / "重连") as a scan that finds nothing.
class BlueToethConnectVC : public BaseViewController {
  Q_OBJECT
public:
  static constexpr qint64 kAfterConnectMs = 1500;
  // From the scan's start to the connection: the link's 5.0 s scan plus the connection itself.
  static constexpr qint64 kConnectWaitMs = 10000;
  // From the connection to a usable status reply (the link asks 1 s after the unlock).
  static constexpr qint64 kStatusWaitMs = 6000;

  enum class State { Loading, Refused, AlreadyAdded, Scanning, TimeOutAlert, Connected, Done };

  explicit BlueToethConnectVC(QObject* parent = nullptr);
  ~BlueToethConnectVC() override;

  QString deviceSerialStr() const { return m_deviceSerialStr; }
  void setDeviceSerialStr(const QString& serial) { m_deviceSerialStr = serial; }
  ProductKind product() const { return m_product; }
  State state() const { return m_state; }

  platform::GifPlayer* gifView();
  QLabel* deviceTypeIV();
  platform::AlertController* timeOutAlert() const { return m_timeOutAlert; }

  void addNotifications();
  void centralSignletonStartConnect();
  void connectTimeoutHandle();
  void didConnectPeripheral();
  void afterConnectDevice();
  void turnOnInfo(const QVariant& object);
  // The time-out question: 0 = "不重连", 1 = "重连".
  void alertViewClickedButtonAtIndex(int buttonIndex);
  void backToConnectVC();
  void leftButtonHandle(QObject* sender) override;

  // --- naming and the stored serial ---
  // The default name format for a product kind ("我的ORBIX (设备%d)", ...).
  static QString defaultNameFormat(ProductKind kind);
  static QString defaultName(ProductKind kind, int number);
  // True for a name the app gave (ORBIX or TESMA default form).
  static bool isDefaultName(const QString& name);
  // The reported version as plain decimal text; nothing for a value that is not a whole
  // number from 0 to 255 (what one status byte can carry).
  static std::optional<QString> reportedVersion(const QVariant& typeVersion);
  // The scanned serial less its version code, followed by the reported version.
  static QString storedSerial(const QString& scannedSerial, const QString& version);

protected:
  void viewDidLoad() override;

private:
  bool isOurConnection() const;
  bool storeDevice(const QVariantMap& status, const QString& version);
  // Renumbers the stored default names 1, 2, … in table order; the number the next one gets.
  int renumberDefaultNames();
  // The add-device landing page in this screen's stack, if it is there.
  ConnectTesmaVC* landingPage() const;
  void tryMoveOn();
  void giveUp(const char* why);
  void showTimeOutAlert();
  void stopAnimation();
  void cancelWatchdog();
  void armWatchdog(qint64 ms, const char* why);

  QString m_deviceSerialStr;
  ProductKind m_product = product::kUnknown;
  QPointer<platform::GifPlayer> m_gifView;
  QPointer<QLabel> m_deviceTypeIV;
  State m_state = State::Loading;
  QPointer<platform::AlertController> m_timeOutAlert;
  QPointer<platform::Peripheral> m_peripheral;  // the connection this screen made
  platform::Scheduler::TimerId m_watchdog = 0;
  platform::Scheduler::TimerId m_onward = 0;
  bool m_waitedAfterConnect = false;
  bool m_stored = false;
};
