#include "device/FMDBManager.h"

FMDBManager& FMDBManager::shareInstance() {
  static FMDBManager* m = new FMDBManager;
  return *m;
}

int FMDBManager::returnDeviceCount() { return 0; }

bool FMDBManager::updateConnectTagWith(const QString& serial, const QString& andTag) {
  Q_UNUSED(serial);
  Q_UNUSED(andTag);
  return false;
}
