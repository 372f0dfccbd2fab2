// The manual device list's own central, on the simulated world and on the QtBluetooth backend
// against the BlueZ stand-in: each refresh lists the maker's devices nearby by name, once each.
#include "device/ManualConnectVC.h"
#include "platform/ble/SimulatedWorld.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "support/AppTestFixture.h"
#include "support/BluezStandIn.h"

#include <algorithm>

using namespace platform;

namespace {
// Each test runs once per backend named in the parameter; `bluez` records which one, and both the
// setup and the way `until` lets time pass depend on it.
class ManualConnectBackendsTest : public AppTestFixture, public ::testing::WithParamInterface<const char*> {
protected:
  void SetUp() override {
    bluez = QString(GetParam()) == "bluez";
    if (bluez) {
      ASSERT_TRUE(standIn.start()) << standIn.error().toStdString();
      standIn.addLight("orbix", "ABCDEF123456");
      standIn.addLight("tesma", SimulatedWorld::kDefaultTesmaId);
      standIn.addLight("other", "HMSoft");
      standIn.addLight("other", "Living room TV");
      // The backend is chosen through the environment before any test body builds the view
      // controller. TearDown sets it back to the simulated backend so the tests that follow start
      // from it.
      qputenv("KELVOR_BLE_BACKEND", "bluez");
    } else {
      SimulatedWorld& world = SimulatedWorld::instance();
      world.clear();
      world.addOrbix("ABCDEF123456");
      world.addTesma(SimulatedWorld::kDefaultTesmaId);
      world.addDevice("hm", "HMSoft");
      world.addDevice("tv", "Living room TV");
      // The unnamed device and the TV are placed too, but the expected list leaves them out.
      world.addDevice("anon", QString());
    }
  }
  void TearDown() override {
    qputenv("KELVOR_BLE_BACKEND", "simulated");
    settle();
  }
  // Real time on the stand-in, virtual time in the simulated world (inside one scan window).
  bool until(const std::function<bool()>& done) {
    if (bluez) return waitFor(done, 15000);
    // Virtual time moves in 10 ms steps and stops 100 ms before the scan window ends, so the
    // condition is met while the first scan still runs.
    for (int ms = 0; ms < ManualConnectVC::kScanWindowMs - 100; ms += 10) {
      if (done()) return true;
      advance(10);
    }
    return done();
  }
  static QStringList listed(ManualConnectVC* vc) {
    QStringList names;
    // A null entry shows as "(gone)" instead of crashing, and sorting makes the comparison
    // independent of discovery order.
    for (Peripheral* p : vc->scanResultArr()) names << (p ? p->name() : "(gone)");
    std::sort(names.begin(), names.end());
    return names;
  }

  bool bluez = false;
  BluezStandIn standIn;
};
}  // namespace

INSTANTIATE_TEST_SUITE_P(Backends, ManualConnectBackendsTest, ::testing::Values("simulated", "bluez"),
                         [](const auto& info) { return std::string(info.param); });

TEST_P(ManualConnectBackendsTest, EachRefreshListsTheMakersDevicesNearbyOnceWithAFreshCentral) {
  Window w;
  w.makeKeyAndVisible();
  auto* vc = new ManualConnectVC;
  w.setRootViewController(new NavigationController(vc));
  const QStringList expected = {"HMSoft", "Orbix-ABCDEF123456", "Qk508r-9F8E7D6C"};
  ASSERT_TRUE(until([&] { return vc->scanResultArr().size() >= 3; })) << listed(vc).join(", ").toStdString();
  if (!bluez) advance(500);  // every advertiser has been heard by now
  EXPECT_EQ(listed(vc), expected);
  // The array is in discovery order, so this checks whichever device came first: its serial is
  // null exactly when it is the name without an id.
  EXPECT_EQ(ManualConnectVC::serialForName(vc->scanResultArr()[0]->name()).isNull(),
            vc->scanResultArr()[0]->name() == "HMSoft");

  // The QPointer goes null when the old central is deleted, which is how the test sees that the
  // refresh built a new one.
  QPointer<CentralManager> first = vc->manager();
  vc->timerTask();
  vc->reFreshPeripheral();
  EXPECT_TRUE(first.isNull());
  EXPECT_TRUE(vc->scanResultArr().isEmpty());
  ASSERT_TRUE(until([&] { return vc->scanResultArr().size() >= 3; })) << listed(vc).join(", ").toStdString();
  EXPECT_EQ(listed(vc), expected);
}
