#pragma once

#include "platform/foundation/Scheduler.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/GifPlayer.h"
#include "platform/ui/ViewController.h"

#include <QPointer>
#include <QString>
#include <QVariant>

// The WiFi waiting screen of a mirror: an animation, then after 3.0 s the question whether the
// connection worked. Success ("1") leads to a new home stack; "2" means still connecting; any
// other status leads back: to the add-device landing page in its connect-failed look, or, when
// the form was opened from the device page, back to the form. A Bluetooth drop pops it too.
class WifiAnimationVC : public platform::ViewController {
  Q_OBJECT
public:
  static constexpr qint64 kQuestionAfterMs = 3000;
  static constexpr int kQuestionTag = 20;
  static constexpr int kSuccessTag = 10;

  explicit WifiAnimationVC(QObject* parent = nullptr);
  ~WifiAnimationVC() override;

  QString wifiNameStr() const { return m_wifiNameStr; }
  void setWifiNameStr(const QString& s) { m_wifiNameStr = s; }
  QString wifiPassword() const { return m_wifiPassword; }
  void setWifiPassword(const QString& s) { m_wifiPassword = s; }

  platform::GifPlayer* wifiGifView();
  // The question or the success message up now, and its tag.
  platform::AlertController* currentAlert() const { return m_alert; }
  int currentAlertTag() const { return m_alertTag; }

  void wifiStatus(const QVariant& object);
  void didDisconnectPeripheral();
  void alertViewClickedButtonAtIndex(int tag, int buttonIndex);
  // The home stack of a device just added, as the window's root.
  static void showNewHome();
  void makeCustomNav();
  void backAction();

protected:
  void viewDidLoad() override;

private:
  void ask();
  void showAlert(int tag, const QString& title, const QString& message, const QStringList& buttons);
  bool isTop() const;

  QString m_wifiNameStr;
  QString m_wifiPassword;
  QPointer<platform::GifPlayer> m_wifiGifView;
  QPointer<platform::AlertController> m_alert;
  int m_alertTag = 0;
  bool m_done = false;
  platform::Scheduler::TimerId m_question = 0;
};
