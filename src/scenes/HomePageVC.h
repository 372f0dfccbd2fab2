#pragma once

#include "platform/ui/ViewController.h"

// The home screen: the scene carousel that drives the light.
class HomePageVC : public platform::ViewController {
  Q_OBJECT
public:
  explicit HomePageVC(QObject* parent = nullptr);

  void setIsHomeFromAddNewDevice(bool v) { m_isHomeFromAddNewDevice = v; }
  bool isHomeFromAddNewDevice() const { return m_isHomeFromAddNewDevice; }

private:
  bool m_isHomeFromAddNewDevice = false;
};
