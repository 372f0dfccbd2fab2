/*
 * Counts launch work under one mutex as it starts on the global thread pool and as it ends; the
 * first start registers waitForAll as a Qt post routine, so application teardown waits until the
 * count is back to zero.
 */
#include "platform/foundation/LaunchWork.h"

#include <QCoreApplication>
#include <QMutex>
#include <QThreadPool>
#include <QWaitCondition>

namespace platform {

namespace {
QMutex g_mutex;
QWaitCondition g_allDone;
int g_running = 0;
bool g_waitsAtExit = false;
}  // namespace

void LaunchWork::start(std::function<void()> work) {
  {
    QMutexLocker lock(&g_mutex);
    ++g_running;
    if (!g_waitsAtExit) {
      g_waitsAtExit = true;
      qAddPostRoutine(&LaunchWork::waitForAll);
    }
  }
  QThreadPool::globalInstance()->start([work = std::move(work)] {
    work();
    QMutexLocker lock(&g_mutex);
    if (--g_running == 0) g_allDone.wakeAll();
  });
}

void LaunchWork::waitForAll() {
  QMutexLocker lock(&g_mutex);
  while (g_running > 0) g_allDone.wait(&g_mutex);
}

}  // namespace platform
