#pragma once

#include "platform/ui/ViewController.h"

#include <QLineEdit>
#include <QList>
#include <QPointer>
#include <QString>

#include <functional>

class QPushButton;

namespace platform {

// A modal alert drawn inside the window (dimmed backdrop, card with title, message and
// buttons). It never runs an event loop of its own: the answer arrives through the action's
// handler after the alert has been dismissed. Tests read it and press buttons by index.
// While it shows it has the keyboard: Return or Enter presses its confirming button, Escape its
// cancel button; once it goes, the keyboard goes back where it was, or, when it was nowhere, to
// the widget that last had it.
class AlertController : public ViewController {
  Q_OBJECT
public:
  enum class Style { Alert, ActionSheet };
  enum class ActionStyle { Default, Cancel, Destructive };
  struct Action {
    QString title;
    ActionStyle style = ActionStyle::Default;
    std::function<void()> handler;
  };

  AlertController(const QString& title, const QString& message, Style style = Style::Alert,
                  QObject* parent = nullptr);

  // The common case: title, message and buttons, answered with the pressed button's index.
  // `cancelIndex` names the button that only declines or closes, the one Escape presses; an
  // alert of several buttons that names none leaves Escape unanswered. Presented over whatever
  // the key window shows; returns the alert.
  static AlertController* show(const QString& title, const QString& message,
                               const QStringList& buttons,
                               std::function<void(int index)> answer = {}, int cancelIndex = -1);

  // Presents this alert over whatever the key window shows; false (and the alert deleted) when
  // there is no window.
  bool presentInKeyWindow();

  void addAction(const Action& action);
  // One plain text field under the message (empty at first); read it in an action's handler.
  void addTextField() { m_hasTextField = true; }
  QLineEdit* textField();
  QString alertTitle() const { return m_title; }
  QString message() const { return m_message; }
  Style style() const { return m_style; }
  QStringList buttonTitles() const;
  // Presses button `index`: dismisses the alert, then runs its handler. False when out of range.
  bool pressButton(int index);
  bool pressButton(const QString& title);
  // The button that Escape presses: the cancel action, or the only button; -1 when none.
  int cancelButtonIndex() const;
  // The button that Return presses: the last action that does not cancel (in a sheet, only when
  // it is the one choice), or the only button; -1 when none.
  int confirmButtonIndex() const;

protected:
  void loadView() override;
  // The alert takes the keyboard as it shows (into its text field, when it has one, so typing
  // goes there) and gives it back as it goes.
  void viewDidAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  QString m_title;
  QString m_message;
  Style m_style;
  QList<Action> m_actions;
  bool m_answered = false;
  bool m_hasTextField = false;
  QPointer<QLineEdit> m_textField;
  QPointer<QWidget> m_focusBefore;
};

}  // namespace platform
