/*
 * Drives the SMS code screen in its register and reset modes against the fixture's local server,
 * along with the phone sign-in and forgotten-password screens that lead to it. Each case reaches a
 * VerifyCodeVC and waits, through codeSent, for the countdown that follows the server's answer. It
 * then checks the request fields, keyboard bar moves, the resend countdown on virtual time, alert
 * texts, focus after alerts and the final navigation stack. codeWithALeadingZero rewrites the
 * server's stored code so that reading the typed code as a number would lose a digit.
 */
#include "accounts/ForgetPasswordVC.h"
#include "accounts/GuideLoginVC.h"
#include "accounts/PhoneLoginVC.h"
#include "accounts/VerifyCodeVC.h"
#include "app/AppConfig.h"
#include "app/AppDelegate.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/Reachability.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/KeyboardToolbar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "support/Finger.h"
#include "support/LaunchedAppFixture.h"
#include "support/Legibility.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QWindow>

#include <sqlite3.h>

using namespace platform;

namespace {
const QString kMobile = "13800138000";
// The path of the code request; requestCount and lastFields are keyed by it.
const QString kCode = "/app/user/mobile";
}  // namespace

// Registration and password reset by SMS code, against the local server.
class VerifyCodeVCTest : public LaunchedAppFixture {
protected:

  // Register mode is given a password up front, because its confirm step registers with it; reset
  // mode reads the password from its own field. The push is unanimated, and settle() lets the
  // screen lay out and send its code request.
  VerifyCodeVC* open(qint64 mode, const QString& mobile = kMobile) {
    auto* page = new VerifyCodeVC;
    page->setMobileStr(mobile);
    page->setAType(mode);
    if (mode == VerifyCodeVC::kRegister) page->setRegisterPwdStr("abc123");
    rootNavigation()->pushViewController(page, false);
    settle();
    return page;
  }
  // Until the app has taken the server's "code sent" answer: the countdown shows.
  static bool codeSent(VerifyCodeVC* page) {
    // "60 s" is the first countdown label. waitFor returns false if it never shows, and every
    // caller asserts on that.
    return waitFor([page] { return page->resendBtn()->text() == "60 s"; });
  }
  // The code the server "sent", made one that begins with a zero.
  void codeWithALeadingZero(const QString& code) {
    // Opens the server's database file directly and overwrites the code of every sms_codes row, so
    // whatever code was just issued becomes the given text.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(server().databasePath().toUtf8().constData(), &db), SQLITE_OK);
    const QByteArray sql = "UPDATE sms_codes SET code = '" + code.toLatin1() + "'";
    ASSERT_EQ(sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
  }
};

TEST_F(VerifyCodeVCTest, OpeningAsksForACodeWithTheFieldsOfItsMode) {
  ASSERT_GT(server().addUser("13900139000", "abc123"), 0);
  struct Row {
    qint64 mode;
    QString mobile;
    QVariantMap fields;
    bool passwordRow;
  } rows[] = {
      {VerifyCodeVC::kRegister, kMobile, {{"mobile", kMobile}}, false},
      {VerifyCodeVC::kReset, "13900139000", {{"mobile", "13900139000"}, {"is_find", "1"}}, true},
  };
  int requests = 0;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.mode);
    VerifyCodeVC* page = open(r.mode, r.mobile);
    EXPECT_EQ(page->phoneLab()->text(), r.mobile);
    ASSERT_TRUE(codeSent(page));
    // requests is incremented before the comparison, so each mode adds exactly one code request: 1
    // after register, 2 after reset.
    EXPECT_EQ(server().requestCount(kCode), ++requests);
    // Register sends only the mobile; reset adds is_find "1".
    EXPECT_EQ(server().lastFields(kCode), r.fields);
    EXPECT_EQ(page->pwdTextFiwld()->isVisible(), r.passwordRow);
    EXPECT_EQ(page->pwdRightImg()->isVisible(), r.passwordRow);
    // QRect::bottom() is top + height - 1, so bottom() + 1 is the first row under the resend
    // button, and confirm sits 40 px below that. For example, resend at y 200 with height 30 has
    // bottom 229, which puts confirm at 230 + 40 = 270.
    if (!r.passwordRow) EXPECT_EQ(page->confirmBtn()->y(), page->resendBtn()->geometry().bottom() + 1 + 40);
    EXPECT_EQ(alert(), nullptr);
    // Going back leaves the stack as it was for the next row.
    page->backAction();
    settle();
  }
}

TEST_F(VerifyCodeVCTest, TheKeyboardBarMovesBetweenTheShownFieldsAndEndsEditing) {
  struct Row {
    qint64 mode;
    bool nextFromCode;
  } rows[] = {{VerifyCodeVC::kRegister, false}, {VerifyCodeVC::kReset, true}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.mode);
    VerifyCodeVC* page = open(r.mode);
    KeyboardToolbar* bar = page->keyboardToolbar();
    // The screen opens with the cursor in the code field: its bar is up.
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->current(), page->codeTextField());
    bar->beginEditing(page->codeTextField());
    ASSERT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->previousButton()->text(), "上一个");
    EXPECT_EQ(bar->nextButton()->text(), "下一个");
    EXPECT_EQ(bar->doneButton()->text(), "完成");
    // The code field is the first shown field, so there is nothing before it.
    EXPECT_FALSE(bar->previousButton()->isEnabled());
    // The register mode hides the password row: there is nothing to move to.
    EXPECT_EQ(bar->nextButton()->isEnabled(), r.nextFromCode);
    // In register mode the click does nothing and the code field stays current.
    bar->nextButton()->click();
    EXPECT_EQ(bar->current(), r.nextFromCode ? page->pwdTextFiwld() : page->codeTextField());
    if (r.nextFromCode) {
      EXPECT_TRUE(bar->previousButton()->isEnabled());
      // The password field is the last shown field, so next is disabled there.
      EXPECT_FALSE(bar->nextButton()->isEnabled());
      bar->previousButton()->click();
      EXPECT_EQ(bar->current(), page->codeTextField());
    }
    // The bar's bottom edge lies on the view's bottom edge: bottom() + 1 equals the view height.
    EXPECT_EQ(bar->geometry().bottom() + 1, page->view()->height());
    bar->doneButton()->click();
    // Done ends editing: no field is current and the bar hides.
    EXPECT_EQ(bar->current(), nullptr);
    EXPECT_FALSE(bar->isVisible());
    page->backAction();
    settle();
  }
}

TEST_F(VerifyCodeVCTest, TheResendButtonCountsDownOnVirtualTimeAndOnlyThenAsksAgain) {
  VerifyCodeVC* page = open(VerifyCodeVC::kRegister);
  QPushButton* resend = page->resendBtn();
  const QString first = resend->text();
  // Pressed before the answer: the button is as it was, and no second SMS goes out.
  resend->click();
  EXPECT_EQ(resend->text(), first);
  // The click before the answer was swallowed, so only the opening request was counted.
  ASSERT_TRUE(codeSent(page));
  EXPECT_EQ(server().requestCount(kCode), 1);
  EXPECT_FALSE(resend->isEnabled());
  // One second of virtual time takes the label from "60 s" to "59 s". Fifty-eight more reach "01
  // s", zero-padded to two digits, and the button stays disabled.
  advance(1000);
  EXPECT_EQ(resend->text(), "59 s");
  advance(58000);
  EXPECT_EQ(resend->text(), "01 s");
  EXPECT_FALSE(resend->isEnabled());
  page->reSendMessageCode();  // still counting: nothing is sent
  // The sixtieth second ends the countdown: the label shows the resend text and the button is
  // enabled again.
  advance(1000);
  EXPECT_EQ(resend->text(), "重新发送");
  EXPECT_TRUE(resend->isEnabled());
  // A condition that is never true makes waitFor run the event loop for 50 ms. That is long enough
  // for a request from reSendMessageCode to reach the server, yet the count stays at 1.
  waitFor([] { return false; }, 50);
  EXPECT_EQ(server().requestCount(kCode), 1);

  // Only a press after the countdown sends a second request.
  resend->click();
  ASSERT_TRUE(codeSent(page));
  EXPECT_EQ(server().requestCount(kCode), 2);
}

TEST_F(VerifyCodeVCTest, ARefusedCodeRequestShowsTheFixedTextNotTheServers) {
  ASSERT_GT(server().addUser(kMobile, "abc123"), 0);  // already registered: the server refuses
  open(VerifyCodeVC::kRegister);
  ASSERT_TRUE(waitFor([this] { return alert() != nullptr; }));
  // The alert shows the app's fixed failure text, not the server's message.
  EXPECT_EQ(alert()->message(), "验证码发送失败");
}

// codeFromText reads the typed text like an integer but returns its digits as written. It skips
// leading spaces, keeps a minus, drops a plus and stops at the first non-digit. So "  0123" gives
// "0123", " -5x" gives "-5" and "12a" gives "12". Empty text, a leading letter and full-width
// digits each give "0".
TEST_F(VerifyCodeVCTest, TheCodeIsReadLikeANumberButKeepsItsLeadingZeros) {
  struct Row {
    QString typed;
    QString sent;
  } rows[] = {
      {"012345", "012345"}, {"  0123", "0123"}, {"", "0"},  {" -5x", "-5"},
      {"+42", "42"},        {"12a", "12"},      {"abc", "0"}, {"１２", "0"},
  };
  for (const Row& r : rows) EXPECT_EQ(VerifyCodeVC::codeFromText(r.typed), r.sent) << r.typed.toStdString();
}

// Goes from the chooser through phone sign-in. For a number the server does not know, this opens
// the code screen in register mode.
TEST_F(VerifyCodeVCTest, ANewUserRegistersFromThePhoneSignInAndLandsOnTheAddDevicePage) {
  auto* chooser = qobject_cast<GuideLoginVC*>(rootNavigation()->rootViewController());
  chooser->PhoneLoginButton()->click();
  settle();
  auto* login = qobject_cast<PhoneLoginVC*>(rootNavigation()->topViewController());
  ASSERT_NE(login, nullptr);
  login->mobileTextField()->setText(kMobile);
  login->pwdTextField()->setText("abc123");
  login->confirmButton()->click();
  ASSERT_TRUE(waitFor([] { return qobject_cast<VerifyCodeVC*>(rootNavigation()->topViewController()); }));
  auto* page = qobject_cast<VerifyCodeVC*>(rootNavigation()->topViewController());
  ASSERT_TRUE(codeSent(page));
  // The stored code now begins with a zero, so "12345" below is the same number but a different
  // code.
  codeWithALeadingZero("012345");

  // A wrong code is refused with the server's message; the screen stays.
  page->codeTextField()->setText("12345");
  page->confirmBtn()->click();
  ASSERT_TRUE(waitFor([this] { return alert() != nullptr; }));
  EXPECT_EQ(alert()->message(), "验证码错误或已过期");
  alert()->pressButton(0);
  // A refused code leaves the user signed out.
  EXPECT_EQ(AppConfig::shareInstance().getLoginType(), 0);

  page->codeTextField()->setText("012345");
  page->confirmBtn()->click();
  // Success replaces the stack with the home screen, with the add-device page on top.
  ASSERT_TRUE(waitFor([] { return stackClassNames() == QStringList({"HomePageVC", "ConnectTesmaVC"}); }));
  EXPECT_EQ(server().lastFields("/app/user/regist"),
            QVariantMap({{"mobile", kMobile}, {"password", "abc123"}, {"code", "012345"}, {"iphone_token", "INSTALL-1"}}));
  EXPECT_EQ(AppConfig::shareInstance().getLoginType(), 1);
  EXPECT_EQ(AppConfig::shareInstance().mobile(), kMobile);
  EXPECT_EQ(alert(), nullptr);
}

TEST_F(VerifyCodeVCTest, TheForgottenPasswordScreenChecksTheNumberThenOpensTheResetMode) {
  struct Row {
    bool network;
    QString mobile;
    QString alert;  // empty: the code screen opens
  } rows[] = {
      {false, "", "网络连接失败，请检查网络设置"},
      {true, "1380013800", "请输入正确的手机号码"},
      {true, kMobile, ""},
  };
  // One screen serves every row; reachability is forced before each confirm press.
  auto* screen = new ForgetPasswordVC;
  rootNavigation()->pushViewController(screen, false);
  settle();
  for (const Row& r : rows) {
    SCOPED_TRACE(r.mobile.toStdString());
    // The first row has an empty number and no network, yet it shows the network alert, so the
    // network is checked before the number.
    Reachability::setForcedStatus(r.network ? Reachability::ReachableViaWiFi : Reachability::NotReachable);
    screen->phoneTextField()->setText(r.mobile);
    screen->confirmButton()->click();
    settle();
    if (!r.alert.isEmpty()) {
      ASSERT_NE(alert(), nullptr);
      EXPECT_EQ(alert()->message(), r.alert);
      alert()->pressButton(0);
      // After OK the forgotten-password screen is still on top, and the next row reuses it.
      EXPECT_EQ(rootNavigation()->topViewController(), screen);
      continue;
    }
    auto* page = qobject_cast<VerifyCodeVC*>(rootNavigation()->topViewController());
    ASSERT_NE(page, nullptr);
    // The valid number is handed to the code screen, which opens in reset mode.
    EXPECT_EQ(page->mobileStr(), kMobile);
    EXPECT_EQ(page->aType(), VerifyCodeVC::kReset);
  }
}

// The code screen opens with the cursor in the code field, in either mode, however it was
// reached: what the user types goes there.
TEST_F(VerifyCodeVCTest, TheCodeScreenOpensWithTheCursorInTheCodeField) {
  ASSERT_GT(server().addUser("13900139000", "abc123"), 0);
  QWindow* w = window()->windowHandle();
  // keyClick targets the window, so each character lands in whichever widget holds focus; that is
  // what the test checks.
  const auto type = [w](const char* text) {
    for (const char* c = text; *c; ++c) QTest::keyClick(w, *c);
  };
  enum Road { Reset, Register };
  for (const Road road : {Reset, Register}) {
    SCOPED_TRACE(road == Reset ? "reset, from the forgotten-password screen" : "registration, from the phone sign-in");
    // Each road starts from the root screen, so the previous road's screens are gone.
    rootNavigation()->popToViewController(rootNavigation()->viewControllers().first(), false);
    settle();
    if (road == Reset) {
      auto* screen = new ForgetPasswordVC;
      rootNavigation()->pushViewController(screen, false);
      settle();
      Finger::tap(screen->phoneTextField());
      type("13900139000");
      Finger::tap(screen->confirmButton());
    } else {
      auto* login = new PhoneLoginVC;
      rootNavigation()->pushViewController(login, false);
      settle();
      Finger::tap(login->mobileTextField());
      type("13800138000");
      Finger::tap(login->pwdTextField());
      type("abc123");
      Finger::tap(login->confirmButton());
    }
    // Calling settle() inside the condition lets queued navigation finish between checks.
    ASSERT_TRUE(waitFor([] { settle(); return qobject_cast<VerifyCodeVC*>(rootNavigation()->topViewController()); }));
    auto* page = qobject_cast<VerifyCodeVC*>(rootNavigation()->topViewController());
    EXPECT_EQ(page->aType(), road == Reset ? VerifyCodeVC::kReset : VerifyCodeVC::kRegister);
    ASSERT_TRUE(codeSent(page));
    // The code field holds focus without a tap, and the six typed digits end up in it.
    EXPECT_EQ(window()->focusWidget(), page->codeTextField());
    type("246810");
    EXPECT_EQ(page->codeTextField()->text(), "246810");
  }
}

// A wrong code's alert, closed with a click, leaves the code as typed and unselected; and a
// selected code (the user's own selection) can be read in the white-tinted field.
TEST_F(VerifyCodeVCTest, AWrongCodesAlertLeavesTheCodeUnselectedAndASelectionCanBeRead) {
  VerifyCodeVC* page = open(VerifyCodeVC::kRegister);
  ASSERT_TRUE(codeSent(page));
  QLineEdit* field = page->codeTextField();
  // Chooses a six-digit code that surely differs from the one the server issued.
  const std::string wrong = server().lastSmsCode(kMobile) == "111111" ? "222222" : "111111";
  Finger::tap(field);
  for (const char c : wrong) QTest::keyClick(window()->windowHandle(), c);
  Finger::tap(page->confirmBtn());
  ASSERT_TRUE(waitFor([this] { settle(); return alert() != nullptr; }));
  EXPECT_EQ(alert()->message(), "验证码错误或已过期");
  // The alert's first button is found by its object name and tapped as a user would tap it.
  Finger::tap(alert()->view()->findChild<QPushButton*>("alertButton0"));
  settle();
  EXPECT_EQ(alert(), nullptr);
  EXPECT_EQ(field->text(), QString::fromStdString(wrong));
  // After the alert closes the code is intact and none of it is selected.
  EXPECT_EQ(field->selectedText(), "");

  field->setFocus();
  field->selectAll();
  // Inside the selected text's line: the selection's colour, and the text on it.
  const QImage shot = field->grab().toImage().scaled(field->size());
  const QFontMetrics metrics(field->font());
  // The rectangle starts 4 px in and is centred on the text line, 4 px shorter than the line
  // height and 4 px narrower than the text. It samples only the selection colour and glyphs. For
  // example, a 30 px field with 16 px metrics gives top 15 - 8 + 2 = 9 and height 12.
  const QRect line(4, shot.height() / 2 - metrics.height() / 2 + 2, metrics.horizontalAdvance(field->text()) - 4,
                   metrics.height() - 4);
  // 4.5 is the minimum contrast ratio required between the text and the selection colour.
  EXPECT_GE(textContrast(shot.copy(line)), 4.5);
}

// An alert about what was typed (a wrong code, a short number) gives the keys back to the field
// they were in, however it is closed: typing goes on there.
TEST_F(VerifyCodeVCTest, AfterAnAlertAboutWhatWasTypedTypingGoesOnInThatField) {
  QWindow* w = window()->windowHandle();
  const auto type = [w](const std::string& text) {
    for (const char c : text) QTest::keyClick(w, c);
  };
  // Of the possible screen and close pairs, five are run.
  enum Screen { WrongCode, SignInNumber, ForgottenNumber };
  enum Close { Click, Return, Escape };
  const struct {
    const char* name;
    Screen screen;
    Close close;
  } cases[] = {
      {"a wrong code, OK clicked", WrongCode, Click},
      {"a wrong code, Return", WrongCode, Return},
      {"a wrong code, Escape", WrongCode, Escape},
      {"a short number on the phone sign-in, Return", SignInNumber, Return},
      {"a short number on the forgotten-password screen, Escape", ForgottenNumber, Escape},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    rootNavigation()->popToViewController(rootNavigation()->viewControllers().first(), false);
    settle();
    QLineEdit* field = nullptr;
    QPushButton* confirm = nullptr;
    // The two number screens type "138", too short for a phone number, and expect the number
    // alert. The code screen replaces both with a wrong code and the code alert.
    std::string typed = "138";
    QString message = "请输入正确的手机号码";
    if (c.screen == WrongCode) {
      VerifyCodeVC* page = open(VerifyCodeVC::kRegister);
      ASSERT_TRUE(codeSent(page));
      field = page->codeTextField();
      confirm = page->confirmBtn();
      typed = server().lastSmsCode(kMobile) == "111111" ? "222222" : "111111";
      message = "验证码错误或已过期";
    } else if (c.screen == SignInNumber) {
      auto* login = new PhoneLoginVC;
      rootNavigation()->pushViewController(login, false);
      settle();
      field = login->mobileTextField();
      confirm = login->confirmButton();
    } else {
      auto* forget = new ForgetPasswordVC;
      rootNavigation()->pushViewController(forget, false);
      settle();
      field = forget->phoneTextField();
      confirm = forget->confirmButton();
    }
    Finger::tap(field);
    type(typed);
    Finger::tap(confirm);
    ASSERT_TRUE(waitFor([this] { settle(); return alert() != nullptr; }));
    EXPECT_EQ(alert()->message(), message);
    // Click taps the alert's OK button; Return and Escape are sent to the window.
    if (c.close == Click)
      Finger::tap(alert()->view()->findChild<QPushButton*>("alertButton0"));
    else
      QTest::keyClick(w, c.close == Return ? Qt::Key_Return : Qt::Key_Escape);
    settle();
    ASSERT_EQ(alert(), nullptr);
    // Focus is back in the edited field, so the next key appends to it: "138" becomes "1380".
    EXPECT_EQ(window()->focusWidget(), field);
    type("0");
    EXPECT_EQ(field->text(), QString::fromStdString(typed + "0"));
  }
}

TEST_F(VerifyCodeVCTest, AResetChecksTheNewPasswordThenSignsInWithIt) {
  ASSERT_GT(server().addUser(kMobile, "oldpass1"), 0);
  VerifyCodeVC* page = open(VerifyCodeVC::kReset);
  ASSERT_TRUE(codeSent(page));
  page->codeTextField()->setText(server().lastSmsCode(kMobile));
  // Five characters, an inner space and an empty field are each refused on the phone with the
  // password-rule alert. No reset request reaches the server.
  for (const QString& bad : {QString("abc12"), QString("abc 123"), QString()}) {
    page->pwdTextFiwld()->setText(bad);
    page->confirmBtn()->click();
    ASSERT_NE(alert(), nullptr);
    EXPECT_EQ(alert()->message(), "请输入6～20位且不包含特殊字符的密码");
    alert()->pressButton(0);
  }
  EXPECT_EQ(server().requestCount("/app/user/forget"), 0);

  // The eye toggle switches the field to plain echo.
  page->taoToShowPswd();
  EXPECT_EQ(page->pwdTextFiwld()->echoMode(), QLineEdit::Normal);
  page->pwdTextFiwld()->setText("newpass2");
  page->confirmBtn()->click();
  // A successful reset signs in with the new password; that password is both sent and stored.
  ASSERT_TRUE(waitFor([] { return AppConfig::shareInstance().getLoginType() == 1; }));
  EXPECT_EQ(server().lastFields("/app/user/forget").value("password").toString(), "newpass2");
  EXPECT_EQ(AppConfig::shareInstance().password(), "newpass2");
  EXPECT_EQ(stackClassNames(), QStringList({"HomePageVC", "ConnectTesmaVC"}));
}
