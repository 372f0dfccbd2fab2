#pragma once

#include <QString>

// The two root screens of the window, as services and screens ask for them: the sign-in
// chooser and the signed-in root. The application delegate implements it; a test installs its
// own so a service can be run without the whole app. Whoever is constructed last is the one
// asked; it stops being asked when destroyed.
class RootScreens {
public:
  static RootScreens* current();

  // The sign-in chooser as the window's root. A message is shown over it in an alert titled
  // "提示" with one button "OK".
  virtual void showChooser(const QString& message = QString()) = 0;
  // The signed-in root for login type `type`: the type is stored, the home stack becomes the
  // root, with the add-device page on top while the user has no device.
  virtual void showSignedIn(qint64 type) = 0;
  // Whether the chooser's stack is the root now.
  virtual bool isShowingChooser() const = 0;

protected:
  RootScreens();
  virtual ~RootScreens();
  RootScreens(const RootScreens&) = delete;
  RootScreens& operator=(const RootScreens&) = delete;
};
