#pragma once

#include "platform/ui/ViewController.h"

// The sign-in chooser: phone, WeChat or Weibo.
class GuideLoginVC : public platform::ViewController {
  Q_OBJECT
public:
  explicit GuideLoginVC(QObject* parent = nullptr);
};
