#pragma once

#include <QObject>

// Uploads album photos and videos to the cloud stores; created at start-up, started by nothing.
class TesmaUpLoadManager : public QObject {
  Q_OBJECT
public:
  static TesmaUpLoadManager& shareInstance();

private:
  TesmaUpLoadManager() = default;
};
