#include "platform/ui/AlertController.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "support/AppTestFixture.h"

using namespace platform;

// A window torn down while an alert is still up (the app quitting, a test ending) must not
// touch itself from the alert's destruction.
TEST_F(AppTestFixture, WindowDestroyedWithAnAlertStillShowing) {
  auto* w = new Window;
  w->makeKeyAndVisible();
  w->setRootViewController(new NavigationController(new ViewController));
  ASSERT_TRUE(AlertController::show("提示", "still up", {"OK"}));
  auto* dismissed = AlertController::show("提示", "answered", {"OK"});
  dismissed->pressButton(0);
  settle();
  ASSERT_EQ(w->presentedViewControllers().size(), 1);
  delete w;
  settle();
  EXPECT_EQ(Window::keyWindow(), nullptr);
}
