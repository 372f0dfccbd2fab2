/*
 * Tests the manual device list with the simulated world and virtual time. The static name rules
 * are checked first: which advertised names are listed, the serial built from each, the
 * upper-cased display name, and the "already added" match against stored serials. The fixture
 * tests then push a fresh ManualConnectVC onto the root stack and advance the clock. They cover
 * the eight-second scan window, refreshes that replace the central, the added mark from the device
 * registry, pull-to-refresh, picking a row, and the header's layout. `shownNames` and
 * `headerTitle` read the screen as a user would see it.
 */
#include "device/BlueToethConnectVC.h"
#include "device/ManualConnectCell.h"
#include "device/ManualConnectVC.h"
#include "common/EmptyDataTable.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/RefreshHeader.h"
#include "platform/ui/Window.h"

#include "AddDeviceFixture.h"

#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QTest>

using namespace platform;

namespace {
class ManualConnectVCTest : public AddDeviceFixture {
protected:
  // Pushes without animation and settles, so the view is laid out and the first scan window has
  // opened before a test advances time.
  ManualConnectVC* open() {
    auto* vc = new ManualConnectVC;
    rootNavigation()->pushViewController(vc, false);
    settle();
    return vc;
  }
  // Rows come back in the order the cells were created, which is discovery order; the added mark
  // is appended only when its label is visible.
  static QStringList shownNames(ManualConnectVC* vc) {
    QStringList out;
    for (auto* cell : vc->PeripheralListTable()->findChildren<ManualConnectCell*>())
      out << cell->deviceLabel()->text() + (cell->existFlagLB()->isVisible() ? " 已添加" : "");
    return out;
  }
  static QString headerTitle(ManualConnectVC* vc) { return vc->refreshHeader()->title(); }
  // Advertising delays from 100 to 600 ms fix the discovery order. All six devices have been heard
  // once a test has advanced 1000 ms, but the unnamed device and the TV are never listed.
  void putNearbyDevicesInRange() {
    world().addOrbix("ABCDEF123456")->setAdvertisingDelayMs(100);
    world().addOrbix02("0011223344AA")->setAdvertisingDelayMs(200);
    world().addTesma(SimulatedWorld::kDefaultTesmaId)->setAdvertisingDelayMs(300);
    world().addDevice("hm", "HMSoft")->setAdvertisingDelayMs(400);
    world().addDevice("anon", QString())->setAdvertisingDelayMs(500);
    world().addDevice("tv", "Living room TV")->setAdvertisingDelayMs(600);
  }
};
}  // namespace

// A name can be listed without yielding a serial. When there is a serial, it is the id after the
// model word followed by a suffix that depends on the word: ABCDEF123456 gives ABCDEF1234560105 or
// ABCDEF1234560102. The lower-case model word is neither listed nor given a serial.
TEST(ManualConnectNames, AdvertisedNamesGiveSerialsOnlyWhereTheyCarryAnId) {
  const struct {
    QString name;
    bool listed;
    QString serial;
  } cases[] = {
      {"Orbix-ABCDEF123456", true, "ABCDEF1234560105"},
      {"Orbix02-ABCDEF123456", true, "ABCDEF1234560102"},
      {"Qk508r-9F8E7D6C", true, "9F8E7D6C0205"},  // a mirror can be added from the list
      {"HMSoft", true, QString()},
      {"Qk508r", true, QString()},
      {"Orbix-", true, QString()},   // too short to carry an id
      {"Orbix02", true, QString()},
      {"Orbix0", true, QString()},
      {"my Orbix-ABC", true, "ABC0105"},  // the id is read after the model word
      {"orbix-ABCDEF123456", false, QString()},
      {"Living room TV", false, QString()},
      {"", false, QString()},
      {QString(), false, QString()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name.toStdString());
    EXPECT_EQ(ManualConnectVC::isListedName(c.name), c.listed);
    EXPECT_EQ(ManualConnectVC::serialForName(c.name), c.serial);
  }
  // The whole name is upper-cased, including a second model word standing where the id would be.
  EXPECT_EQ(ManualConnectVC::displayName("Orbix02-Orbix"), "ORBIX02-ORBIX");
}

// A stored serial marks a name as added by its id, not by its suffix: ABCDEF1234560112 marks both
// model words with that id. A last digit that differs does not match. The stored X0105 does not
// mark the one-character id X, and the two-character and empty entries mark nothing.
TEST(ManualConnectNames, AStoredDeviceIsMarkedAddedWhateverTheLengthOfItsSerial) {
  const QStringList stored = {"ABCDEF1234560112", "9F8E7D6C0212", "X0105", "01", ""};
  const struct {
    QString name;
    bool added;
  } cases[] = {
      {"Orbix-ABCDEF123456", true},  {"Orbix02-ABCDEF123456", true}, {"Qk508r-9F8E7D6C", true},
      {"Orbix-ABCDEF123457", false}, {"Qk508r-9F8E7D6D", false},     {"Orbix-X", false},
      {"HMSoft", false},             {"Orbix-", false},
  };
  for (const auto& c : cases) EXPECT_EQ(ManualConnectVC::isAlreadyAdded(c.name, stored), c.added) << c.name.toStdString();
}

// The empty-table background is shown at open and goes away once rows exist. The header keeps its
// searching title until exactly 8000 ms after open, and then scanning stops.
TEST_F(ManualConnectVCTest, OpeningScansForEightSecondsAndListsTheMakersDevicesInOrderOfDiscovery) {
  putNearbyDevicesInRange();
  ManualConnectVC* vc = open();
  EXPECT_EQ(headerTitle(vc), "正在搜索 ...");
  EXPECT_TRUE(vc->isScanWindowOpen());
  ASSERT_NE(EmptyDataTable::backgroundView(vc->PeripheralListTable()), nullptr);
  EXPECT_EQ(EmptyDataTable::backgroundView(vc->PeripheralListTable())->text(), "没有搜索到Kelvor产品");

  advance(1000);
  // Six devices advertised, but only four rows appear, in discovery order; the third name is shown
  // as advertised, not upper-cased.
  EXPECT_EQ(shownNames(vc), QStringList({"ORBIX-ABCDEF123456", "ORBIX02-0011223344AA", "Qk508r-9F8E7D6C", "HMSoft"}));
  EXPECT_EQ(EmptyDataTable::backgroundView(vc->PeripheralListTable()), nullptr);
  EXPECT_TRUE(vc->manager()->isScanning());

  // 1000 + 6999 = 7999 ms after open, one millisecond before the window ends.
  advance(6999);
  EXPECT_EQ(headerTitle(vc), "正在搜索 ...");
  advance(1);
  EXPECT_EQ(headerTitle(vc), "重新搜索设备");
  EXPECT_FALSE(vc->refreshHeader()->isVisible());
  EXPECT_FALSE(vc->manager()->isScanning());
  // Closing the window does not clear the array; only a refresh does.
  EXPECT_EQ(vc->scanResultArr().size(), 4);  // the list stays until the next refresh
}

// Turning power off and on 500 ms into the window makes the device report again, yet it is listed
// once. The refresh comes 4.6 s in (500 + 100 + 1000 + 3000).
TEST_F(ManualConnectVCTest, EachRefreshHasAFreshCentralAndAFullWindowAndListsADeviceOnce) {
  world().addOrbix("ABCDEF123456");
  ManualConnectVC* vc = open();
  QPointer<CentralManager> first = vc->manager();
  advance(500);
  // Bluetooth off and on again inside the window: the device is reported again, listed once.
  world().setPoweredOn(false);
  advance(100);
  world().setPoweredOn(true);
  advance(1000);
  EXPECT_EQ(vc->scanResultArr().size(), 1);

  advance(3000);  // 4.6 s into the first window, a new one starts
  vc->reFreshPeripheral();
  settle();
  EXPECT_TRUE(first.isNull());
  EXPECT_TRUE(vc->scanResultArr().isEmpty());
  // 7900 ms after the refresh is 12.5 s after open, past the first window's end at 8 s. A header
  // that is still refreshing shows that the refresh started a full new window.
  advance(7900);  // past the end of the first window
  EXPECT_TRUE(vc->refreshHeader()->isRefreshing());
  EXPECT_EQ(vc->scanResultArr().size(), 1);
  advance(100);
  EXPECT_FALSE(vc->refreshHeader()->isRefreshing());
}

// The window still ends at 8000 ms with no devices, leaving the empty background in place.
TEST_F(ManualConnectVCTest, WithBluetoothOffTheWindowEndsEmpty) {
  world().addOrbix("ABCDEF123456");
  world().setPoweredOn(false);
  ManualConnectVC* vc = open();
  advance(8000);
  EXPECT_FALSE(vc->refreshHeader()->isRefreshing());
  EXPECT_NE(EmptyDataTable::backgroundView(vc->PeripheralListTable()), nullptr);
  // Switched on after the window: no scan starts that nothing would end.
  world().setPoweredOn(true);
  advance(1000);
  EXPECT_FALSE(vc->manager()->isScanning());
  EXPECT_TRUE(vc->scanResultArr().isEmpty());
}

// The registry row's serial carries the first device's id with a different suffix, so only that
// row gets the mark. After the device is removed, `beginRefreshing` starts a new window, and the
// row is gone once it ends.
TEST_F(ManualConnectVCTest, TheAddedMarkFollowsTheRegistryAndGoesWithADeviceNoLongerFound) {
  SimulatedDevice* stored = world().addOrbix("ABCDEF123456");
  world().addOrbix("A1B2C3D4E5F6");
  ASSERT_TRUE(FMDBManager::shareInstance().InsertDeviceInfo(
      {{"name", "我的ORBIX (设备1)"}, {"batlevel", "80"}, {"led_mode", "1"}, {"product_type", "3"},
       {"serial", "ABCDEF1234560112"}, {"type_version", "12"}, {"isConnect", "0"}, {"led_intensity", "100"}}));
  ManualConnectVC* vc = open();
  advance(8000);
  EXPECT_EQ(shownNames(vc), QStringList({"ORBIX-ABCDEF123456 已添加", "ORBIX-A1B2C3D4E5F6"}));

  world().removeDevice(stored->id());
  vc->refreshHeader()->beginRefreshing();
  advance(8000);
  EXPECT_EQ(shownNames(vc), QStringList({"ORBIX-A1B2C3D4E5F6"}));
}

TEST_F(ManualConnectVCTest, PullingTheListFarEnoughStartsARefresh) {
  ManualConnectVC* vc = open();
  advance(8000);
  QWidget* viewport = vc->PeripheralListTable()->viewport();
  // The press is at y 20; a move to y 50 (30 px) leaves the idle title, and a move to y 90 (70 px)
  // shows the release title. The pull needed to arm a refresh therefore lies between those two
  // distances.
  QTest::mousePress(viewport, Qt::LeftButton, {}, QPoint(100, 20));
  QMouseEvent move(QEvent::MouseMove, QPointF(100, 50), viewport->mapToGlobal(QPointF(100, 50)), Qt::NoButton,
                   Qt::LeftButton, {});
  QCoreApplication::sendEvent(viewport, &move);
  EXPECT_EQ(headerTitle(vc), "重新搜索设备");
  QMouseEvent further(QEvent::MouseMove, QPointF(100, 90), viewport->mapToGlobal(QPointF(100, 90)), Qt::NoButton,
                      Qt::LeftButton, {});
  QCoreApplication::sendEvent(viewport, &further);
  EXPECT_EQ(headerTitle(vc), "松手刷新");
  QTest::mouseRelease(viewport, Qt::LeftButton, {}, QPoint(100, 90));
  EXPECT_EQ(headerTitle(vc), "正在搜索 ...");
  EXPECT_TRUE(vc->isScanWindowOpen());
}

// Picking row 0 closes the window and stops the central before the connecting screen is pushed.
// The serial is built as 0011223344AA + 0102.
TEST_F(ManualConnectVCTest, APickEndsTheWindowAndOpensTheConnectingScreenWithTheBuiltSerial) {
  world().addOrbix02("0011223344AA");
  world().addDevice("hm", "HMSoft")->setAdvertisingDelayMs(300);
  ManualConnectVC* vc = open();
  advance(1000);
  ASSERT_EQ(vc->scanResultArr().size(), 2);
  vc->pickRow(0);
  settle();
  EXPECT_FALSE(vc->isScanWindowOpen());
  EXPECT_FALSE(vc->refreshHeader()->isRefreshing());
  EXPECT_FALSE(vc->manager()->isScanning());
  auto* connecting = qobject_cast<BlueToethConnectVC*>(rootNavigation()->topViewController());
  ASSERT_NE(connecting, nullptr);
  EXPECT_EQ(connecting->deviceSerialStr(), "0011223344AA0102");
  advance(20000);  // the link cannot match the version-code form: the time-out question
  ASSERT_NE(alert(), nullptr);
  EXPECT_EQ(alert()->message(), "连接设备超时");
  alert()->pressButton(0);
  settle();

  // No serial in the name: the connecting screen is still opened and refuses it.
  rootNavigation()->pushViewController(vc = new ManualConnectVC, false);
  advance(1000);
  ASSERT_EQ(vc->scanResultArr().size(), 2);
  vc->pickRow(1);
  settle();
  ASSERT_NE(alert(), nullptr);
  EXPECT_EQ(alert()->message(), "产品序列号不正确");
}

// The list starts below the bar, and while it searches its header takes room of its own: the
// title is painted above the first row, not over it.
TEST_F(ManualConnectVCTest, TheSearchTitleAndTheFirstRowDoNotOverlapAndNeitherIsUnderTheBar) {
  putNearbyDevicesInRange();
  ManualConnectVC* vc = open();
  // Grabbing the window forces layout at its shown size, so the geometry read below is final.
  window()->grab();  // laid out as shown
  advance(1000);
  settle();
  QListWidget* list = vc->PeripheralListTable();
  ASSERT_GT(list->count(), 0);
  QWidget* top = window();
  QWidget* bar = rootNavigation()->navigationBar();
  const int barBottom = bar->mapTo(top, QPoint(0, bar->height())).y();
  const QRect title(vc->refreshHeader()->mapTo(top, QPoint(0, 0)), vc->refreshHeader()->size());
  QRect firstRow = list->visualItemRect(list->item(0));
  firstRow.moveTopLeft(list->viewport()->mapTo(top, firstRow.topLeft()));
  EXPECT_EQ(vc->refreshHeader()->title(), "正在搜索 ...");
  EXPECT_TRUE(vc->refreshHeader()->isVisible());
  EXPECT_GE(title.top(), barBottom);
  // The first row must begin at least one pixel below the header's bottom edge, so the two never
  // share a pixel.
  EXPECT_GE(firstRow.top(), title.bottom() + 1);

  // The search over, the rows move up to the list's top, still below the bar.
  advance(8000);
  settle();
  EXPECT_FALSE(vc->refreshHeader()->isVisible());
  firstRow = list->visualItemRect(list->item(0));
  firstRow.moveTopLeft(list->viewport()->mapTo(top, firstRow.topLeft()));
  EXPECT_GE(firstRow.top(), barBottom);
  // Once the window ends, the hidden header gives its room back. The first row then lies above
  // where the title's bottom was, but still not under the bar.
  EXPECT_LT(firstRow.top(), title.bottom());
}
