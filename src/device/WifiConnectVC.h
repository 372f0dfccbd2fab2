#pragma once

#include "platform/ui/ViewController.h"

#include <QString>

// The WiFi form of a newly added mirror. For now it carries the serial it was opened with and
// leads back; the form comes with the WiFi work.
class WifiConnectVC : public platform::ViewController {
  Q_OBJECT
public:
  explicit WifiConnectVC(QObject* parent = nullptr);

  QString serialStr() const { return m_serialStr; }
  void setSerialStr(const QString& s) { m_serialStr = s; }
  void backAction();

protected:
  void viewDidLoad() override;

private:
  QString m_serialStr;
};
