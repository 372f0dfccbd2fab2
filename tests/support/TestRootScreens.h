#pragma once

#include "app/RootScreens.h"

#include <QStringList>

// Root screens that only record what was asked of them, so a service runs without the app.
// While one exists it is the one asked.
class TestRootScreens : public RootScreens {
public:
  TestRootScreens() = default;
  ~TestRootScreens() override = default;

  void showChooser(const QString& message = QString()) override;
  void showSignedIn(qint64 type) override;
  bool isShowingChooser() const override { return m_showingChooser; }

  // Every request, oldest first: "chooser", "chooser:<message>", "signedIn:<type>".
  QStringList calls;

private:
  bool m_showingChooser = false;
};
