#pragma once

#include "platform/ui/ViewController.h"

// The list of nearby devices to add by hand. For now it only leads back; the list comes with
// its own work.
class ManualConnectVC : public platform::ViewController {
  Q_OBJECT
public:
  explicit ManualConnectVC(QObject* parent = nullptr);
  void backAction();

protected:
  void viewDidLoad() override;
};
