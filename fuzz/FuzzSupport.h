#pragma once

// Set-up the fuzz targets share. Each piece runs once per process, never per input: per-input
// set-up and log lines would be most of the time a run takes.
#include "platform/foundation/UserDefaults.h"
#include "scenes/DownLoadSceneMgr.h"
#include "support/IsolatedHome.h"

#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>

// Qt's messages are dropped, unformatted where the category allows: the parsers log what they
// refuse, and a line per input costs more than the parsing. A fatal message still ends the run.
inline void quietQtMessages() {
  QLoggingCategory::setFilterRules("*=false");
  qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString&) {
    if (type == QtFatalMsg) std::abort();
  });
}

// HOME and the XDG folders in a folder of the fuzzer's own (removed when it exits), so no
// run reads or writes a person's settings or documents.
inline void isolateFuzzHome() {
  static QTemporaryDir home;
  isolateHome(home.path());
}

// Both of the above, once for the process.
inline void setUpFuzzProcess() {
  static const bool done = (isolateFuzzHome(), quietQtMessages(), true);
  (void)done;
}

// A broken promise ends the run as a crash, with the input kept and the line named.
inline void check(bool ok, const char* file = __builtin_FILE(), int line = __builtin_LINE()) {
  if (ok) return;
  std::fprintf(stderr, "broken promise at %s:%d\n", file, line);
  std::abort();
}

// The scene catalogue of a signed-in user (id "1") in memory, made once.
inline DownLoadSceneMgr& signedInCatalogue() {
  static DownLoadSceneMgr* store = [] {
    setUpFuzzProcess();
    platform::UserDefaults::standard().setString("uid", "1");
    auto* m = new DownLoadSceneMgr(":memory:");
    check(m->createDownLoadListTable());
    return m;
  }();
  return *store;
}
