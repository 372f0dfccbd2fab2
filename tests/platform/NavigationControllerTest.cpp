/*
 * Drives NavigationController, its bar and AlertController inside a visible Window, checking the
 * order of appearance calls, the transitions recorded for push and pop, the release of popped or
 * replaced screens, which bar items show, and how alerts answer buttons and keys. Probe appends
 * each life-cycle call to a QStringList the test owns, so each test compares that log with the
 * order it expects. Release is seen through QPointer after settle(), which lets pending deletion
 * run. Alerts are read through the fixture's alert(), which the tests expect to be null once an
 * answered alert has settled.
 */
#include "platform/ui/AlertController.h"
#include "platform/ui/Image.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Window.h"
#include "support/AppTestFixture.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

using namespace platform;

namespace {
// Records its appearance calls, in order.
class Probe : public ViewController {
public:
  // The log is not owned: each test keeps it as a local and passes its address to every probe.
  explicit Probe(QStringList* log, QString name) : m_log(log), m_name(std::move(name)) {}

protected:
  void viewDidLoad() override { *m_log << m_name + ":load"; }
  // A trailing * marks an animated appearance, so the pop test can see that the animated flag
  // reached the screen coming back.
  void viewWillAppear(bool a) override { *m_log << m_name + ":willAppear" + (a ? "*" : ""); }
  void viewDidAppear(bool) override { *m_log << m_name + ":didAppear"; }
  void viewWillDisappear(bool) override { *m_log << m_name + ":willDisappear"; }
  void viewDidDisappear(bool) override { *m_log << m_name + ":didDisappear"; }

private:
  QStringList* m_log;
  QString m_name;
};
}  // namespace

class NavigationTest : public AppTestFixture {
protected:
  // Every test starts with the window key and visible, so setting a root runs the appearance calls
  // at once, as the first expectation below relies on.
  void SetUp() override { w.makeKeyAndVisible(); }
  Window w;
};

TEST_F(NavigationTest, PushAndPopRunTheLifeCycleAndRecordAnimation) {
  QStringList log;
  auto* nav = new NavigationController(new Probe(&log, "home"));
  w.setRootViewController(nav);
  EXPECT_EQ(log, QStringList({"home:load", "home:willAppear", "home:didAppear"}));
  log.clear();

  // QPointer turns null when the popped screen is deleted, so the test sees its release without
  // keeping it alive.
  QPointer<ViewController> add = new Probe(&log, "add");
  nav->pushViewController(add, false);
  // The new screen loads first; the old one's will-disappear comes before the new one's
  // will-appear, and the two did- calls follow in that same order.
  EXPECT_EQ(log, QStringList({"add:load", "home:willDisappear", "add:willAppear", "home:didDisappear", "add:didAppear"}));
  ASSERT_EQ(nav->transitions().size(), 1);
  EXPECT_EQ(nav->transitions()[0].kind, NavigationController::Transition::Push);
  EXPECT_FALSE(nav->transitions()[0].animated);
  EXPECT_EQ(w.topViewController(), add.data());

  log.clear();
  nav->popViewControllerAnimated(true);
  // The calls run straight away even when animated; only the returning screen's will-appear
  // carries the * mark.
  EXPECT_EQ(log, QStringList({"add:willDisappear", "home:willAppear*", "add:didDisappear", "home:didAppear"}));
  EXPECT_TRUE(nav->transitions().last().animated);
  // The popped screen is released only once pending events have run.
  settle();
  EXPECT_TRUE(add.isNull());  // a popped screen is released
  // With only the root left, pop returns null and leaves the root in place.
  EXPECT_EQ(nav->popViewControllerAnimated(true), nullptr);  // the root stays
}

TEST_F(NavigationTest, ReplacingTheRootReleasesTheOldStack) {
  QStringList log;
  QPointer<NavigationController> first = new NavigationController(new Probe(&log, "a"));
  w.setRootViewController(first);
  // "b" is on top of the old stack when the root is replaced, so its disappearance must be
  // reported before the old controller goes.
  first->pushViewController(new Probe(&log, "b"), true);
  w.setRootViewController(new NavigationController(new Probe(&log, "c")));
  settle();
  EXPECT_TRUE(first.isNull());
  EXPECT_TRUE(log.contains("b:didDisappear"));
}

TEST_F(NavigationTest, BarShowsTheTopItemAndHidesOnRequest) {
  QStringList log;
  auto* home = new Probe(&log, "home");
  auto* back = new QPushButton("back");
  // A negative fixed space and a button with its own view; the button must be reparented into the
  // navigation bar.
  home->navigationItem()->setLeftBarButtonItems({BarButtonItem::space(-5), BarButtonItem::withView(back)});
  auto* nav = new NavigationController(home);
  w.setRootViewController(nav);
  EXPECT_EQ(back->parentWidget(), nav->navigationBar());
  EXPECT_TRUE(back->isVisibleTo(nav->navigationBar()));
  nav->pushViewController(new Probe(&log, "next"), true);
  // Pushing shows the new top's item, so the home item's button is hidden rather than left over.
  EXPECT_FALSE(back->isVisibleTo(nav->navigationBar()));
  // A null pixmap as shadow image takes the shadow away.
  nav->navigationBar()->setShadowImage(QPixmap());
  EXPECT_FALSE(nav->navigationBar()->hasShadow());
  // Hiding without animation takes effect at once, with no settle.
  nav->setNavigationBarHidden(true, false);
  EXPECT_FALSE(nav->navigationBar()->isVisibleTo(nav->view()));
}

TEST_F(NavigationTest, AlertIsReadAndAnsweredWithoutANestedLoop) {
  w.setRootViewController(new NavigationController(new ViewController));
  int answered = -1;
  // show() returns at once and the answer comes through the callback, so the test reads and
  // presses the alert from the same stack.
  AlertController::show("提示", "网络错误", {"不重连", "重连"}, [&](int i) { answered = i; });
  ASSERT_NE(alert(), nullptr);
  EXPECT_EQ(alert()->alertTitle(), "提示");
  EXPECT_EQ(alert()->message(), "网络错误");
  EXPECT_EQ(alert()->buttonTitles(), QStringList({"不重连", "重连"}));
  // An index past the last button is refused and the alert stays up.
  EXPECT_FALSE(alert()->pressButton(5));
  EXPECT_TRUE(alert()->pressButton(1));
  EXPECT_EQ(answered, 1);
  settle();
  EXPECT_EQ(alert(), nullptr);
}

TEST_F(NavigationTest, AlertButtonsAreRealWidgets) {
  w.setRootViewController(new ViewController);
  int answered = -1;
  auto* a = AlertController::show("提示", "m", {"OK"}, [&](int i) { answered = i; });
  // Buttons are found by object name, alertButton followed by the button's index.
  auto* button = a->view()->findChild<QPushButton*>("alertButton0");
  ASSERT_NE(button, nullptr);
  button->click();
  EXPECT_EQ(answered, 0);
  button = nullptr;
  // After the click has answered, a second press is refused, so the callback runs only once.
  EXPECT_FALSE(a->pressButton(0));  // answered once only
}

// Return and Enter take an alert's confirming action and Escape the one that only declines or
// closes, as desktop dialogs do, wherever the keyboard was before the alert came up; a key that
// names no action leaves the alert up, and so does Escape where no button declines.
TEST_F(NavigationTest, AlertsTakeReturnAsTheirConfirmingActionAndEscapeAsTheirCancel) {
  auto* screen = new ViewController;
  w.setRootViewController(new NavigationController(screen));
  auto* below = new QLineEdit(screen->view());  // the keyboard is in a field of the screen
  below->show();
  // Buttons goes through the static show() with a cancel index; Sheet and WithField build the
  // controller by hand, marking the cancel index with ActionStyle::Cancel.
  enum Kind { Buttons, Sheet, WithField };
  const struct {
    const char* name;
    Kind kind;
    QStringList buttons;
    int cancel;  // the button that declines; -1: none named
    Qt::Key key;
    int answered;  // -1: none, the alert stays
  } cases[] = {
      {"one button, Return", Buttons, {"OK"}, -1, Qt::Key_Return, 0},
      {"one button, Escape", Buttons, {"OK"}, -1, Qt::Key_Escape, 0},
      {"cancel and confirm, Return", Buttons, {"取消", "确定"}, 0, Qt::Key_Return, 1},
      {"cancel and confirm, keypad Enter", Buttons, {"取消", "确定"}, 0, Qt::Key_Enter, 1},
      {"cancel and confirm, Escape", Buttons, {"不重连", "重连"}, 0, Qt::Key_Escape, 0},
      {"cancel and confirm, another key", Buttons, {"取消", "确定"}, 0, Qt::Key_Space, -1},
      {"an action, then the refusal, Escape", Buttons, {"设置", "好"}, 1, Qt::Key_Escape, 1},
      {"an action, then the refusal, Return", Buttons, {"设置", "好"}, 1, Qt::Key_Return, 0},
      {"two answers and no refusal, Escape", Buttons, {"点击连接失败", "点击连接成功"}, -1, Qt::Key_Escape, -1},
      {"a sheet of choices, Escape", Sheet, {"微信", "朋友圈", "取消"}, 2, Qt::Key_Escape, 2},
      {"a sheet of choices, Return", Sheet, {"微信", "朋友圈", "取消"}, 2, Qt::Key_Return, -1},
      {"a text field, Return", WithField, {"取消", "确定"}, 0, Qt::Key_Return, 1},
      {"a text field, Escape", WithField, {"取消", "确定"}, 0, Qt::Key_Escape, 0},
  };
  // Cases read together: a lone button takes Escape too, Escape answers nothing when no button is
  // named as declining, and a sheet ignores Return.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Focus is put back in the field before each case, so the check at the end shows focus
    // returned rather than never having left.
    below->setFocus();
    int answered = -1;
    QString typed;
    AlertController* shown = nullptr;
    if (c.kind == Buttons) {
      shown = AlertController::show("提示", "m", c.buttons, [&](int i) { answered = i; }, c.cancel);
    } else {
      auto* a = new AlertController("提示", QString(),
                                    c.kind == Sheet ? AlertController::Style::ActionSheet : AlertController::Style::Alert);
      if (c.kind == WithField) a->addTextField();
      // The guard lets an action read the text field only while the alert still exists.
      QPointer<AlertController> guard(a);
      for (int i = 0; i < c.buttons.size(); ++i) {
        const auto style = i == c.cancel ? AlertController::ActionStyle::Cancel : AlertController::ActionStyle::Default;
        a->addAction({c.buttons[i], style, [&, i, guard] {
                        answered = i;
                        if (guard && guard->textField()) typed = guard->textField()->text();
                      }});
      }
      ASSERT_TRUE(a->presentInKeyWindow());
      shown = a;
    }
    ASSERT_EQ(alert(), shown);
    // Typing goes to the window, so it must land in the alert's field and not in the field below,
    // which stays empty.
    if (c.kind == WithField)
      for (const char ch : std::string("Lamp")) QTest::keyClick(w.windowHandle(), ch);
    QTest::keyClick(w.windowHandle(), c.key);
    settle();
    EXPECT_EQ(answered, c.answered);
    // Where no action was taken the alert must still be up; pressing button 0 closes it so the
    // next case starts with none showing.
    if (c.answered < 0) {
      ASSERT_EQ(alert(), shown);
      ASSERT_TRUE(alert()->pressButton(0));
      settle();
    }
    EXPECT_EQ(alert(), nullptr);
    if (c.kind == WithField) EXPECT_EQ(typed, "Lamp");
    // The keys go back where they were.
    EXPECT_TRUE(below->hasFocus() || QApplication::focusWidget() == below || w.focusWidget() == below);
    EXPECT_EQ(below->text(), "");
  }
}

// A form ends editing as its button is pressed, and the alert that answers the press finds the
// keyboard nowhere: as it goes it gives the keys back to the field they last were in, unless
// that field is no longer shown.
TEST_F(NavigationTest, AnAlertGivesTheKeysBackToTheFieldTheyLeftJustBeforeIt) {
  auto* screen = new ViewController;
  w.setRootViewController(new NavigationController(screen));
  auto* field = new QLineEdit(screen->view());
  // Key clicks go to the window's handle, so the window must be active before the first case.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
  const struct {
    const char* name;
    bool hiddenMeanwhile;
  } cases[] = {{"the field still shown", false}, {"the field hidden meanwhile", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    field->show();
    field->setFocus();
    field->clear();
    // Focus is cleared before the alert comes up, as a form ending editing does; the alert must
    // still give it back to the last focused field.
    field->clearFocus();
    // A hidden field cannot take focus back, so after the alert no widget holds it.
    if (c.hiddenMeanwhile) field->hide();
    ASSERT_TRUE(AlertController::show("提示", "m", {"OK"}));
    QTest::keyClick(w.windowHandle(), Qt::Key_Return);
    settle();
    EXPECT_EQ(alert(), nullptr);
    EXPECT_EQ(w.focusWidget(), c.hiddenMeanwhile ? nullptr : field);
    // The x lands in the field only where focus came back to it.
    QTest::keyClick(w.windowHandle(), 'x');
    EXPECT_EQ(field->text(), c.hiddenMeanwhile ? "" : "x");
  }
}

TEST(Image, MissingNameGivesANullPicture) {
  EXPECT_TRUE(Image::named("no_such_picture").isNull());
  EXPECT_FALSE(Image::exists(""));
}
