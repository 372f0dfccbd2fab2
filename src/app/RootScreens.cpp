/*
 * Keeps the most recently constructed RootScreens as the one current() returns, cleared on
 * destruction only while still current.
 */
#include "app/RootScreens.h"

namespace {
RootScreens* g_current = nullptr;
}

RootScreens* RootScreens::current() { return g_current; }

RootScreens::RootScreens() { g_current = this; }

RootScreens::~RootScreens() {
  if (g_current == this) g_current = nullptr;
}
