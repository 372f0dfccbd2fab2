/*
 * Checks what BaseViewController builds for a screen once it is pushed on a NavigationController
 * inside a key window: a background label beneath the screen's own views, a title picture used as
 * the navigation item's title view, and a single left bar button. PlainScreen keeps the base's
 * back action and adds a label of its own after the base's viewDidLoad, while PoppingScreen
 * overrides leftButtonHandle to pop itself. The fixture puts one PlainScreen at the root before
 * each test, so a pushed screen makes the stack two deep. settle() runs queued work so loading and
 * transitions are done before the checks.
 */
#include "common/BaseViewController.h"

#include "platform/ui/Image.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Window.h"
#include "support/AppTestFixture.h"

#include <QPushButton>

using namespace platform;

namespace {

// A screen that keeps the base's back action.
class PlainScreen : public BaseViewController {
public:
  QLabel* own = nullptr;

protected:
  void viewDidLoad() override {
    // Calling the base first is what places the background label in view() before own, which the
    // child-order check relies on.
    BaseViewController::viewDidLoad();
    own = new QLabel("content", view());
  }
};

// A screen that leaves by its back button, as the app's screens do.
class PoppingScreen : public BaseViewController {
public:
  QObject* lastSender = nullptr;
  // Records the sender and pops with animation; the test checks that the recorded pop is animated.
  void leftButtonHandle(QObject* sender) override {
    lastSender = sender;
    navigationController()->popViewControllerAnimated(true);
  }
};

class BaseViewControllerTest : public AppTestFixture {
protected:
  void SetUp() override {
    window = std::make_unique<Window>();
    window->makeKeyAndVisible();
    // nav is kept as a raw pointer and given to the window as its root; its first screen is a
    // PlainScreen.
    nav = new NavigationController(new PlainScreen);
    window->setRootViewController(nav);
    settle();
  }
  std::unique_ptr<Window> window;
  NavigationController* nav = nullptr;
};

}  // namespace

TEST_F(BaseViewControllerTest, BuildsBackgroundTitleAndBackButton) {
  auto* screen = new PlainScreen;
  nav->pushViewController(screen, false);
  settle();
  QLabel* bg = screen->bgImageView();
  EXPECT_EQ(bg->objectName(), "bgImageView");
  EXPECT_EQ(bg->parentWidget(), screen->view());
  EXPECT_EQ(bg->geometry(), QRect(0, 0, 375, 667));
  // Beneath what the screen adds after the base's set-up.
  const auto kids = screen->view()->children();
  // QObject lists children in the order they were added, so a smaller index means the background
  // was made before the screen's own label.
  EXPECT_LT(kids.indexOf(bg), kids.indexOf(screen->own));

  EXPECT_EQ(screen->navigationItem()->titleView(), screen->titleImageView());
  EXPECT_EQ(screen->titleImageView()->size(), QSize(100, 20));
  EXPECT_EQ(screen->titleImageView()->alignment(), Qt::AlignCenter);
  const auto left = screen->navigationItem()->leftBarButtonItems();
  ASSERT_EQ(left.size(), 1);
  EXPECT_EQ(left[0].customView, screen->leftButton());
  EXPECT_EQ(screen->leftButton()->size(), QSize(26, 26));
  // The bar picture, stretched over the whole bar (when the artwork is there).
  const QPixmap bar = nav->navigationBar()->backgroundImage();
  // The bar picture is null exactly when the artwork named home_nav_bg is missing, so this passes
  // with or without the assets.
  EXPECT_EQ(bar.isNull(), !Image::exists("home_nav_bg"));
  if (!bar.isNull()) EXPECT_EQ(bar.size(), QSize(375, NavigationBar::kHeight));
  // Made once per screen.
  EXPECT_EQ(screen->bgImageView(), bg);
  EXPECT_EQ(screen->view()->findChildren<QLabel*>("bgImageView").size(), 1);
}

TEST_F(BaseViewControllerTest, BackButtonOfTheBaseDoesNothing) {
  nav->pushViewController(new PlainScreen, false);
  settle();
  auto* screen = static_cast<PlainScreen*>(nav->topViewController());
  screen->leftButton()->click();
  settle();
  // Two screens: the fixture's root plus the pushed one, left in place because the base's back
  // action does nothing.
  EXPECT_EQ(nav->viewControllers().size(), 2);
  EXPECT_EQ(nav->topViewController(), screen);
}

TEST_F(BaseViewControllerTest, ScreensOverrideTheBackAction) {
  auto* screen = new PoppingScreen;
  nav->pushViewController(screen, false);
  settle();
  QPushButton* back = screen->leftButton();
  back->click();
  settle();
  EXPECT_EQ(nav->viewControllers().size(), 1);
  ASSERT_FALSE(nav->transitions().isEmpty());
  EXPECT_EQ(nav->transitions().last().kind, NavigationController::Transition::Pop);
  EXPECT_TRUE(nav->transitions().last().animated);
}

TEST_F(BaseViewControllerTest, ScreenPictureCanBeChanged) {
  auto* screen = new PlainScreen;
  nav->pushViewController(screen, false);
  screen->setTitleImage("no_such_title_picture");
  // An unknown picture name leaves the title view with a null pixmap.
  EXPECT_TRUE(screen->titleImageView()->pixmap().isNull());
}
