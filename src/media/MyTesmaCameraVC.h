#pragma once

#include "common/BaseViewController.h"

// The in-app camera screen. For now it holds the scene mode the home screen opened it with
// (the mode every brightness change will be sent with) and offers the way back; the preview,
// shutter and brightness slider come with the camera work.
class MyTesmaCameraVC : public BaseViewController {
  Q_OBJECT
public:
  explicit MyTesmaCameraVC(QObject* parent = nullptr);

  int currentLight() const { return m_currentLight; }
  void setCurrentLight(int mode) { m_currentLight = mode; }

  void leftButtonHandle(QObject* sender) override;

protected:
  void viewDidLoad() override;

private:
  int m_currentLight = 1;
};
