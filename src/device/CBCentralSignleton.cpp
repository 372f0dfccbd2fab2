#include "device/CBCentralSignleton.h"

CBCentralSignleton& CBCentralSignleton::shareCentralManagerSignleton() {
  static CBCentralSignleton* link = new CBCentralSignleton;
  return *link;
}

CBCentralSignleton::CBCentralSignleton() = default;

void CBCentralSignleton::scanBLEDevice(const QString& deviceId) { m_scanId = deviceId; }
