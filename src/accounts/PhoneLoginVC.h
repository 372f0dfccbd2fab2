#pragma once

#include "platform/net/HttpClient.h"
#include "platform/ui/ViewController.h"

#include <QPointer>
#include <QString>
#include <QVariant>

class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;


// Sign-in with a mobile number and a password. Checks the entries, posts them to
// "/app/user/login" with a client of its own (no session fields), and on success hands the
// reply to the phone sign-in completion. An unknown number leads to SMS-code registration.
class PhoneLoginVC : public platform::ViewController {
  Q_OBJECT
public:
  static constexpr const char* kLoginPath = "/app/user/login";

  explicit PhoneLoginVC(QObject* parent = nullptr);
  ~PhoneLoginVC() override;

  QLineEdit* mobileTextField() const { return m_mobileTextField; }
  QLineEdit* pwdTextField() const { return m_pwdTextField; }
  QScrollArea* myScrollView() const { return m_myScrollView; }
  QPushButton* confirmButton() const { return m_confirmButton; }
  QLabel* forgetLab() const { return m_forgetLab; }
  QLabel* openIV() const { return m_openIV; }
  bool isShowPwd() const { return m_isShowPwd; }
  // True from sending a sign-in until its answer; presses meanwhile send nothing more.
  bool isSigningIn() const { return m_request != nullptr; }

  void loginAction();
  void forgetPassWord();
  void tapShowPwd();
  void backAction();
  bool textFieldShouldReturn(QLineEdit* textField);

protected:
  void loadView() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void makeCustomNav();
  void addGestureForIcon();
  void endEditing();
  void showAlert(const QString& message);
  void handleLoginReply(const QVariant& reply, const QString& mobile, const QString& password);

  QLineEdit* m_mobileTextField = nullptr;
  QLineEdit* m_pwdTextField = nullptr;
  QScrollArea* m_myScrollView = nullptr;
  QPushButton* m_confirmButton = nullptr;
  QLabel* m_forgetLab = nullptr;
  QLabel* m_openIV = nullptr;
  bool m_isShowPwd = false;
  QPointer<platform::HttpClient> m_request;
};
