/*
 * Keeps the key window in a QPointer, so current() gives null once that window is destroyed.
 */
#include "platform/foundation/KeyWindow.h"

#include <QPointer>

namespace platform {

namespace {
QPointer<QObject> g_keyWindow;
}

QObject* KeyWindow::current() { return g_keyWindow; }

void KeyWindow::set(QObject* window) { g_keyWindow = window; }

}  // namespace platform
