/*
 * Tests the side menu against a device table filled per test: the fixed rows and the codes they
 * report, each device's connection picture after a refresh notification, the footer layout for
 * each sign-in type, and what a tap on a device row does to the current serial, the link's scan
 * and the emitted signals. Before each test the fixture stores uid "42" and creates the device
 * table. makeMenu records every selectLeftMenuType code and every selectDeviceType pair, so a test
 * can assert on both the order and the absence of emissions. Tests that expect an alert launch the
 * app first.
 */
#include "app/AppConfig.h"
#include "app/AppDelegate.h"
#include "device/FMDBManager.h"
#include "device/LinkTestFixture.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Window.h"
#include "scenes/LeftMenuView.h"
#include "support/Finger.h"
#include "support/LogCapture.h"

#include <QFontMetricsF>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

using namespace platform;

namespace {

// Ids are twelve characters and each serial adds four more; the switching test expects the scan to
// target the id part, i.e. the serial without its last four characters.
const QString kOrbixId = "A1B2C3D4E5F6";
const QString kOrbixSerial = kOrbixId + "0112";
const QString kTesmaId = "9F8E7D6C5B4A";
const QString kTesmaSerial = kTesmaId + "0205";
// The menu is 60% of the window wide and as tall as the window; the footer positions in the
// sign-in test are derived from this height.
const QRect kFrame(0, 0, int(0.6 * Window::kWidth), Window::kHeight);

// isConnect is a string flag and "1" marks the connected device; the battery level is the same for
// every device.
QVariantMap device(const QString& name, const QString& serial, const QString& isConnect) {
  return {{"name", name}, {"serial", serial}, {"isConnect", isConnect}, {"batlevel", "50"}};
}

class LeftMenuViewTest : public LinkTestFixture {
protected:
  // Table creation is asserted, so a failure stops the test before anything is stored.
  void SetUp() override {
    LinkTestFixture::SetUp();
    UserDefaults::standard().setString("uid", "42");
    ASSERT_TRUE(FMDBManager::shareInstance().createDeviceTable());
  }
  // An ASSERT inside a helper returns only from the helper, so the calling test carries on after a
  // failed insert, but the failure is still recorded.
  static void store(const QList<QVariantMap>& devices) {
    for (const QVariantMap& d : devices) ASSERT_TRUE(FMDBManager::shareInstance().InsertDeviceInfo(d));
  }
  // The menu has no parent and is owned by the returned pointer; the lambdas capture the fixture,
  // so the menu must not outlive the test.
  std::unique_ptr<LeftMenuView> makeMenu() {
    auto menu = std::make_unique<LeftMenuView>(kFrame, nullptr);
    QObject::connect(menu.get(), &LeftMenuView::selectLeftMenuType, [this](int code) { codes.append(code); });
    QObject::connect(menu.get(), &LeftMenuView::selectDeviceType,
                     [this](int type, int index) { switches.append({type, index}); });
    return menu;
  }
  // Walks rows from index 0 until row(i) returns null. A row whose connection image is hidden
  // reports "-", so fixed rows always read "-".
  static QStringList pictures(LeftMenuView* menu) {
    QStringList out;
    for (int i = 0; menu->row(i); ++i)
      out << (menu->row(i)->BleConnectImg()->isVisibleTo(menu->row(i)) ? menu->row(i)->connectionPicture() : "-");
    return out;
  }

  QList<int> codes;
  QList<std::pair<int, int>> switches;
};

}  // namespace

// With an empty table only the three fixed rows exist; clicked in order they emit 4, 0 and 1.
TEST_F(LeftMenuViewTest, WithoutDevicesTheThreeFixedRowsReportFourZeroOne) {
  auto menu = makeMenu();
  EXPECT_EQ(menu->rowTexts(), QStringList({"添加新的设备", "管理我的设备", "了解我的光源"}));
  for (int i = 0; i < 3; ++i) menu->row(i)->click();
  EXPECT_EQ(codes, QList<int>({4, 0, 1}));
  menu->managePwdButton()->click();
  menu->logoutButton()->click();
  // The password and logout buttons append 2 and 3 to the same list.
  EXPECT_EQ(codes, QList<int>({4, 0, 1, 2, 3}));
  EXPECT_EQ(menu->row(0)->height(), LeftMenuViewCell::returnCellHeight());
}

TEST_F(LeftMenuViewTest, TheConnectedDeviceShowsTheUnconnectPictureAndReusedRowsFollowWhatTheyShowNow) {
  store({device("客厅", kOrbixSerial, "1"), device("卧室", kTesmaSerial, "0")});
  auto menu = makeMenu();
  EXPECT_EQ(menu->rowTexts(), QStringList({"客厅", "卧室", "添加新的设备", "管理我的设备", "了解我的光源"}));
  // The mapping is inverted: the device stored with isConnect "1" shows left_ble_unconnect, and
  // "0" shows left_ble_connect.
  EXPECT_EQ(pictures(menu.get()), QStringList({"left_ble_unconnect", "left_ble_connect", "-", "-", "-"}));
  // Devices gone: the rows that showed them now show fixed entries, without pictures.
  FMDBManager::shareInstance().deleteDeviceFromFMDBViaType("serial", kOrbixSerial);
  FMDBManager::shareInstance().deleteDeviceFromFMDBViaType("serial", kTesmaSerial);
  // The notification makes the menu reread the table. The row count drops from five to three here
  // and rises to six below, so rows are rebuilt or reused, never just repainted.
  NotificationCenter::defaultCenter().post("refreshLeftMenu");
  EXPECT_EQ(pictures(menu.get()), QStringList({"-", "-", "-"}));
  // And back: fixed rows become device rows again, each with its own picture.
  store({device("客厅", kOrbixSerial, "0"), device("卧室", kTesmaSerial, "1"), device("书房", "B0B1B2B3B4B50105", "")});
  NotificationCenter::defaultCenter().post("refreshLeftMenu");
  // The third device has an empty isConnect and gets the same picture as "0".
  EXPECT_EQ(pictures(menu.get()), QStringList({"left_ble_connect", "left_ble_unconnect", "left_ble_connect", "-", "-", "-"}));
  // Tapping the connected device does nothing.
  menu->row(1)->click();
  EXPECT_TRUE(codes.isEmpty());
  EXPECT_TRUE(switches.isEmpty());
}

TEST_F(LeftMenuViewTest, TheFooterFollowsHowTheUserSignedIn) {
  struct Case {
    int loginType;
    QString mobile;
    QString line;
    bool passwordButton;
    int logoutY;
    int lineY;  // in the menu
    int tableHeight;
  };
  const int h = kFrame.height();
  // footerTop is the menu height minus the fixed footer height. The line sits 20 above it for
  // phone sign-in and 12 below it otherwise.
  const int footerTop = h - LeftMenuView::kFooterHeight;
  const QList<Case> cases = {
      {1, "13912345678", "您正在使用13912345678登录", true, 72, footerTop - 20, h - 44 - 156 - 24},
      {1, "", "您正在使用手机登录", true, 72, footerTop - 20, h - 44 - 156 - 24},
      {2, "", "您正在使用微博登录", false, 44, footerTop + 12, h - 44 - 156},
      {3, "", "您正在使用微信登录", false, 44, footerTop + 12, h - 44 - 156},
      {0, "", "", true, 72, footerTop + 12, h - 44 - 156},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line.toStdString());
    AppConfig::shareInstance().setLoginType(c.loginType);
    UserDefaults::standard().setString("Mobile", c.mobile);
    auto menu = makeMenu();
    // The menu must be shown so that isVisible and visibleRegion reflect a real layout.
    menu->show();
    QLabel* line = menu->loginLine();
    EXPECT_EQ(line->text(), c.line);
    EXPECT_EQ(line->mapTo(menu.get(), QPoint(0, 0)), QPoint(25, c.lineY));
    // A visible bounding box equal to the label's own size means no parent clips any part of the
    // line.
    EXPECT_EQ(line->visibleRegion().boundingRect().size(), line->size());  // not clipped away
    EXPECT_EQ(line->width(), kFrame.width() - 40);
    // Whatever its length, the line fits the menu.
    EXPECT_LE(QFontMetricsF(line->font()).horizontalAdvance(c.line), line->width());
    EXPECT_LE(line->font().pixelSize(), LeftMenuView::kLoginFontSize);
    EXPECT_EQ(menu->managePwdButton()->isVisible(), c.passwordButton);
    EXPECT_EQ(menu->logoutButton()->y(), c.logoutY);
    EXPECT_EQ(menu->LeftMenuTable()->height(), c.tableHeight);
  }
}

// With currentBLEstate at 4, a tap on a device row shows the Bluetooth-off alert instead of
// switching. The current serial set beforehand must survive both the tap and the alert's first
// button.
TEST_F(LeftMenuViewTest, SwitchingWithBluetoothOffOnlyStopsTheScanAndAsksForBluetooth) {
  auto app = launchApp();
  store({device("客厅", kOrbixSerial, "0")});
  AppConfig::shareInstance().setCurrentDeviceSerialNum("C0C1C2C3C4C50112");
  link->scanBLEDevice("C0C1C2C3C4C5");
  UserDefaults::standard().setInteger("currentBLEstate", 4);
  auto menu = makeMenu();
  menu->row(0)->click();
  settle();
  AlertController* shown = alert();
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->alertTitle(), "打开蓝牙来允许“Kelvor”连接到配件");
  EXPECT_EQ(shown->buttonTitles(), QStringList({"设置", "好"}));
  // The tag is what tells this alert apart from the menu's other alerts.
  EXPECT_EQ(shown->property("tag").toInt(), LeftMenuView::kBluetoothOffAlertTag);
  EXPECT_EQ(AppConfig::shareInstance().getCurrentDeviceSerialNum(), "C0C1C2C3C4C50112");
  EXPECT_TRUE(switches.isEmpty());
  // Index 0 is the first button, 设置; pressButton returns whether a button was pressed.
  EXPECT_TRUE(shown->pressButton(0));  // "设置": nothing to open here, nothing else changes
  settle();
  EXPECT_EQ(AppConfig::shareInstance().getCurrentDeviceSerialNum(), "C0C1C2C3C4C50112");
  EXPECT_TRUE(switches.isEmpty());
}

// The Bluetooth-off alert answered from the keyboard: Escape takes "好", which only closes it;
// Return takes "设置".
TEST_F(LeftMenuViewTest, EscapeClosesTheBluetoothAlertWithoutOpeningTheSettings) {
  // One menu serves both cases, so each tap on row 0 needs the previous case's alert to be closed,
  // which the null check after the key confirms.
  auto app = launchApp();
  store({device("客厅", kOrbixSerial, "0")});
  UserDefaults::standard().setInteger("currentBLEstate", 4);
  auto menu = makeMenu();
  const struct {
    const char* name;
    Qt::Key key;
    bool settings;
  } cases[] = {{"Escape", Qt::Key_Escape, false}, {"Return", Qt::Key_Return, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh capture per case counts only this case's lines naming the settings URL: one for
    // Return, none for Escape.
    LogCapture log;
    menu->row(0)->click();
    settle();
    ASSERT_TRUE(alert());
    // The key goes to the top window's handle, where the alert takes keyboard input.
    QTest::keyClick(window()->windowHandle(), c.key);
    settle();
    EXPECT_EQ(alert(), nullptr);
    EXPECT_EQ(log.matching(LeftMenuView::kBluetoothSettingsURL).size(), c.settings ? 1 : 0);
    EXPECT_TRUE(switches.isEmpty());
  }
}

// Orbix is connected and Tesma is only present. Tapping row 1 emits kDeviceRowType with index 1,
// makes the tapped serial current, scans for its twelve-character id and writes isConnect "0" into
// every stored row.
TEST_F(LeftMenuViewTest, SwitchingWhileConnectedDropsTheLinkClearsTheFlagsAndScansForTheTappedDevice) {
  SimulatedDevice* orbix = world().addOrbix(kOrbixId);
  world().addTesma(kTesmaId);
  connectTo(orbix);
  AppConfig::shareInstance().setCurrentDeviceSerialNum(kOrbixSerial);
  store({device("客厅", kOrbixSerial, "1"), device("卧室", kTesmaSerial, "0")});
  auto menu = makeMenu();
  menu->row(1)->click();
  EXPECT_EQ(switches, (QList<std::pair<int, int>>{{LeftMenuView::kDeviceRowType, 1}}));
  EXPECT_EQ(AppConfig::shareInstance().getCurrentDeviceSerialNum(), kTesmaSerial);
  EXPECT_EQ(link->scanningFor(), kTesmaId);
  for (const QVariantMap& row : FMDBManager::shareInstance().returnAllDevicesFromFMDB())
    EXPECT_EQ(row.value("isConnect").toString(), "0") << row.value("name").toString().toStdString();
  // The menu reloaded at once; the tapped row's picture changes only with the connection's refresh.
  EXPECT_EQ(pictures(menu.get()).mid(0, 2), QStringList({"left_ble_connect", "left_ble_connect"}));
  // Three simulated seconds give the link time to drop the old peripheral and connect to the one
  // it scanned for.
  advance(3000);
  EXPECT_FALSE(orbix->isConnected());
  ASSERT_TRUE(link->activePeripheral());
  EXPECT_EQ(link->activePeripheral()->identifier(), kTesmaId);
}

// Serials "AB1" and "" are too short to yield an id. Each tap still emits type 5 with its row
// index, but the current serial stays as set and no scan starts.
TEST_F(LeftMenuViewTest, ADeviceWithAShortOrNoSerialStartsNoScanButIsStillReported) {
  store({device("旧设备", "AB1", "0"), device("无序列号", "", "0")});
  AppConfig::shareInstance().setCurrentDeviceSerialNum(kOrbixSerial);
  auto menu = makeMenu();
  menu->row(0)->click();
  menu->row(1)->click();
  EXPECT_EQ(switches, (QList<std::pair<int, int>>{{5, 0}, {5, 1}}));
  EXPECT_EQ(AppConfig::shareInstance().getCurrentDeviceSerialNum(), kOrbixSerial);
  EXPECT_TRUE(link->scanningFor().isEmpty());
}

// Eight devices fill more than the menu's height: a drag brings the last entries into view,
// where a tap reaches them; a tap that does not move still selects its row, and a drag selects
// none.
TEST_F(LeftMenuViewTest, DraggingScrollsTheMenuAndTapsStillSelectRows) {
  QList<QVariantMap> devices;
  // Ids are zero-padded to twelve digits, so the eight devices fill rows 0–7 and the fixed rows
  // sit at 8, 9 and 10.
  for (int i = 0; i < 8; ++i) devices << device(QString("灯%1").arg(i), QString("%1").arg(i, 12, 10, QChar('0')) + "0112", "0");
  store(devices);
  auto menu = makeMenu();
  menu->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(menu.get()));
  QWidget* viewport = menu->LeftMenuTable()->viewport();
  // The row widget is fetched before scrolling; the test relies on the same widget being the one
  // brought into view.
  LeftMenuViewCell* learn = menu->row(10);
  ASSERT_EQ(menu->rowTexts().value(10), "了解我的光源");
  // A row counts as in view only when its whole rectangle, mapped into viewport coordinates, lies
  // inside the viewport.
  auto inView = [viewport](QWidget* row) {
    return viewport->rect().contains(QRect(row->mapTo(viewport, QPoint(0, 0)), row->size()));
  };
  ASSERT_FALSE(inView(learn));

  Finger::tap(menu->row(1));
  EXPECT_EQ(switches.size(), 1);

  const QImage before = viewport->grab().toImage();
  const QPoint from(viewport->width() / 2, viewport->height() - 20);
  // The drag starts 20 above the viewport's bottom and ends 40 below its top.
  Finger::drag(viewport, from, from - QPoint(0, viewport->height() - 60));
  EXPECT_EQ(switches.size(), 1);  // the drag started on a device row and selected nothing
  EXPECT_TRUE(codes.isEmpty());
  EXPECT_GT(menu->LeftMenuTable()->verticalScrollBar()->value(), 0);
  EXPECT_TRUE(inView(learn));
  // Comparing grabs checks that the viewport was repainted, not only that the scroll value
  // changed.
  EXPECT_NE(viewport->grab().toImage(), before);

  Finger::tap(learn);
  // After the drag the row is hit at its new place and reports 1, as in the fixed-row test.
  EXPECT_EQ(codes, QList<int>({1}));
}
