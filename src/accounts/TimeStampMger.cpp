#include "accounts/TimeStampMger.h"

TimeStampMger& TimeStampMger::shareInstance() {
  static TimeStampMger* m = new TimeStampMger;
  return *m;
}

bool TimeStampMger::createList() { return true; }
