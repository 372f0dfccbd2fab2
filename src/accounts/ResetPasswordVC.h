#pragma once

#include "platform/ui/ViewController.h"

#include <QVariantMap>

class QLineEdit;
class QPushButton;
class QScrollArea;

// Password change of a signed-in user, pushed on the home stack from the side menu. The change
// goes through NetworkManager with the session fields; a success refreshes the stored
// credentials and closes the screen 1.5 s after its message.
class ResetPasswordVC : public platform::ViewController {
  Q_OBJECT
public:
  static constexpr const char* kSetPwdPath = "/app/user/setPwd";
  static constexpr int kCloseDelayMs = 1500;

  explicit ResetPasswordVC(QObject* parent = nullptr);

  QScrollArea* bgScrollView() const { return m_bgScrollView; }
  QLineEdit* oldPwdTF() const { return m_oldPwdTF; }
  QLineEdit* nowPwdTF() const { return m_nowPwdTF; }
  QPushButton* commitButton() const { return m_commitButton; }
  bool isCommitting() const { return m_committing; }

  void commitBtn();
  void backAction();
  bool textFieldShouldReturn(QLineEdit* textField);

protected:
  void loadView() override;
  void viewDidLoad() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void makeCustomNav();
  void endEditing();
  void handleReply(const QVariantMap& reply);

  QScrollArea* m_bgScrollView = nullptr;
  QLineEdit* m_oldPwdTF = nullptr;
  QLineEdit* m_nowPwdTF = nullptr;
  QPushButton* m_commitButton = nullptr;
  bool m_committing = false;
};
