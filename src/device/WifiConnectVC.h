#pragma once

#include "platform/ui/ViewController.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QString>

#include <functional>

// The WiFi form of a mirror: the network name and password the user types are handed to the
// waiting screen and sent to the mirror over Bluetooth when it is the device connected now.
// The password stays hidden unless the user taps the eye icon, and is never logged.
class WifiConnectVC : public platform::ViewController {
  Q_OBJECT
public:
  explicit WifiConnectVC(QObject* parent = nullptr);

  QString serialStr() const { return m_serialStr; }
  void setSerialStr(const QString& s) { m_serialStr = s; }
  bool isShowPwd() const { return m_isShowPwd; }

  QLineEdit* wifiNameTF() const { return m_wifiNameTF; }
  QLineEdit* wifiPwdTF() const { return m_wifiPwdTF; }
  QLabel* showPwdIcon() const { return m_showPwdIcon; }
  QPushButton* confirmButton() const { return m_confirmButton; }

  void setUpCustomUI();
  void tapToOpen();
  void ConfirmButtonClick();
  // Return in a field: from the name on to the password; the password just ends editing.
  bool textFieldShouldReturn(QLineEdit* field);
  void makeCustomNav();
  // The bar of both WiFi screens.
  static void makeWifiNav(platform::ViewController* vc, std::function<void()> back);
  void backAction();

protected:
  void loadView() override;
  void viewDidLoad() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void showPasswordState();

  QString m_serialStr;
  bool m_isShowPwd = false;
  QPointer<QLineEdit> m_wifiNameTF;
  QPointer<QLineEdit> m_wifiPwdTF;
  QPointer<QLabel> m_showPwdIcon;
  QPointer<QPushButton> m_confirmButton;
};
