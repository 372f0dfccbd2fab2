#include "platform/ui/AlertController.h"
#include "platform/ui/Image.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Window.h"
#include "support/AppTestFixture.h"

#include <QPointer>
#include <QPushButton>

using namespace platform;

namespace {
// Records its appearance calls, in order.
class Probe : public ViewController {
public:
  explicit Probe(QStringList* log, QString name) : m_log(log), m_name(std::move(name)) {}

protected:
  void viewDidLoad() override { *m_log << m_name + ":load"; }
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
  void SetUp() override { w.makeKeyAndVisible(); }
  Window w;
};

TEST_F(NavigationTest, PushAndPopRunTheLifeCycleAndRecordAnimation) {
  QStringList log;
  auto* nav = new NavigationController(new Probe(&log, "home"));
  w.setRootViewController(nav);
  EXPECT_EQ(log, QStringList({"home:load", "home:willAppear", "home:didAppear"}));
  log.clear();

  QPointer<ViewController> add = new Probe(&log, "add");
  nav->pushViewController(add, false);
  EXPECT_EQ(log, QStringList({"add:load", "home:willDisappear", "add:willAppear", "home:didDisappear", "add:didAppear"}));
  ASSERT_EQ(nav->transitions().size(), 1);
  EXPECT_EQ(nav->transitions()[0].kind, NavigationController::Transition::Push);
  EXPECT_FALSE(nav->transitions()[0].animated);
  EXPECT_EQ(w.topViewController(), add.data());

  log.clear();
  nav->popViewControllerAnimated(true);
  EXPECT_EQ(log, QStringList({"add:willDisappear", "home:willAppear*", "add:didDisappear", "home:didAppear"}));
  EXPECT_TRUE(nav->transitions().last().animated);
  settle();
  EXPECT_TRUE(add.isNull());  // a popped screen is released
  EXPECT_EQ(nav->popViewControllerAnimated(true), nullptr);  // the root stays
}

TEST_F(NavigationTest, ReplacingTheRootReleasesTheOldStack) {
  QStringList log;
  QPointer<NavigationController> first = new NavigationController(new Probe(&log, "a"));
  w.setRootViewController(first);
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
  home->navigationItem()->setLeftBarButtonItems({BarButtonItem::space(-5), BarButtonItem::withView(back)});
  auto* nav = new NavigationController(home);
  w.setRootViewController(nav);
  EXPECT_EQ(back->parentWidget(), nav->navigationBar());
  EXPECT_TRUE(back->isVisibleTo(nav->navigationBar()));
  nav->pushViewController(new Probe(&log, "next"), true);
  EXPECT_FALSE(back->isVisibleTo(nav->navigationBar()));
  nav->navigationBar()->setShadowImage(QPixmap());
  EXPECT_FALSE(nav->navigationBar()->hasShadow());
  nav->setNavigationBarHidden(true, false);
  EXPECT_FALSE(nav->navigationBar()->isVisibleTo(nav->view()));
}

TEST_F(NavigationTest, AlertIsReadAndAnsweredWithoutANestedLoop) {
  w.setRootViewController(new NavigationController(new ViewController));
  int answered = -1;
  AlertController::show("提示", "网络错误", {"不重连", "重连"}, [&](int i) { answered = i; });
  ASSERT_NE(alert(), nullptr);
  EXPECT_EQ(alert()->alertTitle(), "提示");
  EXPECT_EQ(alert()->message(), "网络错误");
  EXPECT_EQ(alert()->buttonTitles(), QStringList({"不重连", "重连"}));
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
  auto* button = a->view()->findChild<QPushButton*>("alertButton0");
  ASSERT_NE(button, nullptr);
  button->click();
  EXPECT_EQ(answered, 0);
  button = nullptr;
  EXPECT_FALSE(a->pressButton(0));  // answered once only
}

TEST(Image, MissingNameGivesANullPicture) {
  EXPECT_TRUE(Image::named("no_such_picture").isNull());
  EXPECT_FALSE(Image::exists(""));
}
