#include "media/TesmaUpLoadManager.h"

TesmaUpLoadManager& TesmaUpLoadManager::shareInstance() {
  static TesmaUpLoadManager* m = new TesmaUpLoadManager;
  return *m;
}
