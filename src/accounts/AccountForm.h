#pragma once

#include "platform/ui/Window.h"

#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QWidget;

// The pieces the account screens build their forms of, so they look and behave alike.
class AccountForm {
public:
  AccountForm() = delete;

  static constexpr int kLeft = 37;
  static constexpr int kWidth = platform::Window::kWidth - 2 * kLeft;
  static constexpr int kFieldHeight = 44;

  // The alert texts the account screens share.
  static const QString kNoNetwork;
  static const QString kBadMobile;
  static const QString kBadPassword;
  static const QString kRequestFailed;

  // A keyboard-avoiding scroll container `name` filling `root`, and the form ("formView") its
  // rows go in; the form is set on the container once its rows are there (setWidget).
  static QScrollArea* scrollForm(QWidget* root, const char* name, QWidget** form);
  // One entry row: a rounded translucent box "<name>Box" of `width` with the field's icon and
  // the text field `name`.
  static QLineEdit* fieldRow(QWidget* parent, const char* name, int top, const QString& icon,
                             const QString& placeholder, int width = kWidth);
  // A wide button over the "roundBtn" pictures, its title in the middle: the pictures fill the
  // whole button, so a title lifted off the middle would sit off the drawn button's.
  static QPushButton* roundButton(QWidget* parent, const char* name, const QString& title, int top);
  // Shows the password in clear or hidden, with the eye picture that says which.
  static void showPassword(QLineEdit* field, QLabel* eye, bool shown);
  // Alert "提示" with one button "OK".
  static void alert(const QString& message);
};
