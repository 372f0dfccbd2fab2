/*
 * Each request is appended to `calls` as text and also sets whether the chooser is the screen now
 * showing.
 */
#include "support/TestRootScreens.h"

void TestRootScreens::showChooser(const QString& message) {
  calls << (message.isNull() ? QString("chooser") : "chooser:" + message);
  m_showingChooser = true;
}

void TestRootScreens::showSignedIn(qint64 type) {
  calls << QString("signedIn:%1").arg(type);
  m_showingChooser = false;
}
