#pragma once

#include "platform/ui/ViewController.h"

// The add-device landing page.
class ConnectTesmaVC : public platform::ViewController {
  Q_OBJECT
public:
  explicit ConnectTesmaVC(QObject* parent = nullptr);
};
