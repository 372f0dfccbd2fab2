#pragma once

#include <QString>

// The signed-in user's device registry ("devices.db", one table per user).
class FMDBManager {
public:
  static FMDBManager& shareInstance();

  int returnDeviceCount();
  bool updateConnectTagWith(const QString& serial, const QString& andTag);

private:
  FMDBManager() = default;
};
