// Renders every screen to $KELVOR_SCREENS_DIR/<ClassName>.png (build/screens under ctest) so a
// reviewer can look at them; each screen must also build and lay out offscreen without trouble.
#include "accounts/ForgetPasswordVC.h"
#include "accounts/ResetPasswordVC.h"
#include "accounts/GuideLoginVC.h"
#include "accounts/PhoneLoginVC.h"
#include "accounts/VerifyCodeVC.h"
#include "device/BlueToethConnectVC.h"
#include "device/ConnectTesmaVC.h"
#include "device/ManualConnectVC.h"
#include "device/WifiAnimationVC.h"
#include "device/WifiConnectVC.h"
#include "media/MyTesmaCameraVC.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "scenes/HomePageVC.h"
#include "scenes/KnowLightVC.h"
#include "scenes/LeftMenuView.h"
#include "scenes/LightDetailVC.h"
#include "support/AppTestFixture.h"

#include <QDir>
#include <QImage>

#include <functional>

namespace {
// One gallery entry; `name` names both the test case and the saved PNG, and `make` builds a new
// controller for each run.
struct Screen {
  const char* name;
  std::function<platform::ViewController*()> make;
  // Runs once the screen is up (to open a menu, say) before the clock settles it.
  std::function<void(platform::ViewController*)> then = {};
};

// The home screen as a signed-in start opens it: scene 1 lit, the first-launch guide seen.
HomePageVC* signedInHome() {
  // The guide flag is set before the home page is built, so the page is created with the
  // first-launch guide marked as seen.
  platform::UserDefaults::standard().setBool(HomePageVC::kGuideFlag, true);
  auto* home = new HomePageVC;
  home->setIsHomeFromAddNewDevice(true);
  return home;
}

// Each `name` becomes a gtest parameter name, so it must be unique and use only letters, digits
// and underscores. The LeftMenuView entry's `then` casts to HomePageVC, which holds only because
// its `make` returns signedInHome().
const Screen kScreens[] = {
    {"GuideLoginVC", [] { return new GuideLoginVC; }},
    {"HomePageVC", [] { return signedInHome(); }},
    {"HomePageGuideView",
     [] {
       // This is signedInHome() without setting kGuideFlag, so the page is built with whatever
       // that flag already holds.
       auto* home = new HomePageVC;
       home->setIsHomeFromAddNewDevice(true);
       return home;
     }},
    {"LeftMenuView", [] { return signedInHome(); },
     [](platform::ViewController* vc) { static_cast<HomePageVC*>(vc)->leftButtonHandle(); }},
    {"MyTesmaCameraVC", [] { return new MyTesmaCameraVC; }},
    {"KnowLightVC", [] { return new KnowLightVC; }},
    {"LightDetailVC", [] {
       auto* vc = new LightDetailVC;
       vc->setLightName("晨曦草甸");
       return vc;
     }},
    {"ConnectTesmaVC", [] { return new ConnectTesmaVC; }},
    {"ConnectTesmaVC_failed", [] {
       auto* vc = new ConnectTesmaVC;
       vc->setIsHideBottomViews(true);
       return vc;
     }},
    {"PhoneLoginVC", [] { return new PhoneLoginVC; }},
    {"VerifyCodeVC", [] {
       auto* vc = new VerifyCodeVC;
       vc->setMobileStr("13800138000");
       return vc;
     }},
    {"ForgetPasswordVC", [] { return new ForgetPasswordVC; }},
    {"ResetPasswordVC", [] { return new ResetPasswordVC; }},
    {"BlueToethConnectVC", [] {
       auto* vc = new BlueToethConnectVC;
       vc->setDeviceSerialStr("A1B2C3D4E5F60105");
       return vc;
     }},
    {"ManualConnectVC", [] { return new ManualConnectVC; }},
    {"WifiConnectVC", [] { return new WifiConnectVC; }},
    {"WifiAnimationVC", [] { return new WifiAnimationVC; }},
};
}  // namespace

class ScreenGallery : public AppTestFixture, public ::testing::WithParamInterface<Screen> {};

TEST_P(ScreenGallery, RendersOffscreen) {
  platform::Window w;
  // The window is made key and visible before it gets a root, so the screen lays out in a live
  // window.
  w.makeKeyAndVisible();
  platform::ViewController* screen = GetParam().make();
  w.setRootViewController(new platform::NavigationController(screen));
  if (GetParam().then) {
    // A zero advance lets posted work run, so the screen is up before `then` opens anything on it.
    advance(0);
    GetParam().then(screen);
  }
  // Three seconds of test clock outlast the timed appearance work; the grab then shows the settled
  // screen.
  advance(3000);  // let timed appearance work (toasts, guides, animations) settle
  const QImage shot = w.grab().toImage();
  ASSERT_FALSE(shot.isNull());
  // Dividing by the pixel ratio compares logical sizes, so the check holds on high-DPI screens: a
  // 750×1334 grab at ratio 2 gives 375×667.
  EXPECT_EQ(shot.size() / shot.devicePixelRatio(), QSize(375, 667));
  const QString dir = qEnvironmentVariable("KELVOR_SCREENS_DIR");
  // With the variable unset or empty, nothing is saved and only the render checks run. mkpath also
  // creates any missing parent folders.
  if (!dir.isEmpty()) {
    QDir().mkpath(dir);
    EXPECT_TRUE(shot.save(dir + "/" + GetParam().name + ".png"));
  }
}

INSTANTIATE_TEST_SUITE_P(Screens, ScreenGallery, ::testing::ValuesIn(kScreens),
                         [](const auto& info) { return std::string(info.param.name); });
