/*
 * Drives the device-management page end to end. Each test stores rows in the device registry,
 * pushes a ManageDeviceVC onto the root navigation, and then inspects the cards, arrows, pager
 * scroll position, alerts and registry. card(i) counts from 0, while currentIndex and allIndex
 * count from 1, so the pager's scroll value is (currentIndex - 1) times the pager width. Simulated
 * devices, the shared link and the virtual clock come from the fixture, so time-outs are reached
 * by advancing the clock rather than by waiting.
 */
#include "device/CollecSubButtonCell.h"
#include "device/DeviceBook.h"
#include "device/DevicesCollectionCell.h"
#include "device/ManageDeviceVC.h"
#include "device/WifiConnectVC.h"
#include "common/TavPromptView.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/UrlOpener.h"
#include "platform/ui/Window.h"
#include "scenes/HomePageVC.h"
#include "scenes/LeftMenuView.h"

#include "AddDeviceFixture.h"
#include "support/Finger.h"

#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QWindow>

using namespace platform;

namespace {
// Each stored serial is a 12-character device id plus a four-character suffix. The tests treat the
// suffix as the device kind: "0112" gets orbix rows and "0212" gets tesma rows.
constexpr const char* kOrbixStored = "A1B2C3D4E5F60112";
constexpr const char* kTesmaStored = "9F8E7D6C0212";
// A second orbix id that lets a page hold three cards; no simulated device is ever added for it.
constexpr const char* kOtherOrbixStored = "0123456789AB0112";

class ManageDeviceVCTest : public AddDeviceFixture {
protected:
  void SetUp() override {
    AddDeviceFixture::SetUp();
    // Each test starts from the bottom of the root stack, which the stack checks later expect to
    // be HomePageVC alone.
    rootNavigation()->popToViewController(rootNavigation()->viewControllers().first(), false);
    settle();
  }
  // connected fills the isConnect flag. batlevel is stored as text, so tests can store
  // out-of-range and non-numeric levels.
  static void store(const QString& name, const QString& serial, const QString& connected = "0",
                    const QString& batlevel = "85") {
    ASSERT_TRUE(FMDBManager::shareInstance().InsertDeviceInfo(
        {{"name", name}, {"batlevel", batlevel}, {"led_mode", "1"}, {"product_type", "3"}, {"serial", serial},
         {"type_version", "12"}, {"isConnect", connected}, {"led_intensity", "100"}}));
  }
  // page is a QPointer, so it reads null once the page has been destroyed; the last-device test
  // relies on this.
  ManageDeviceVC* open() {
    page = new ManageDeviceVC;
    rootNavigation()->pushViewController(page, false);
    settle();
    return page;
  }
  // QList::value returns null for an index past the end instead of failing.
  DevicesCollectionCell* card(int i) { return page->cards().value(i); }
  // A row whose delete label is visible reports that label's text, and any other row reports its
  // tip label, giving one title per row.
  static QStringList rowTitles(DevicesCollectionCell* c) {
    QStringList out;
    for (CollecSubButtonCell* row : c->rows())
      out << (row->deleteLabel()->isVisibleTo(row) ? row->deleteLabel()->text() : row->tipLabel()->text());
    return out;
  }
  static QString rowValue(DevicesCollectionCell* c, int section) { return c->rows()[section]->statusLabel()->text(); }
  // Types a name into the rename dialog of card i and confirms it.
  void renameCard(int i, const QString& name) {
    // Section 0 of every card with rows is the name row.
    card(i)->didSelectRowAtSection(0);
    settle();
    ASSERT_NE(alert(), nullptr);
    ASSERT_NE(alert()->textField(), nullptr);
    EXPECT_EQ(alert()->textField()->text(), "");
    alert()->textField()->setText(name);
    alert()->pressButton("确定");
    settle();
  }
  // Reads the isConnect column of the current user's table in row order.
  static QStringList flags() { return FMDBManager::shareInstance().returnOneColumnByType("isConnect"); }
  // True only when exactly the requested arrows are visible.
  bool arrows(bool left, bool right) {
    return page->leftArrowIV()->isHidden() == !left && page->rightArrowIV()->isHidden() == !right;
  }

  QPointer<ManageDeviceVC> page;
};
}  // namespace

TEST_F(ManageDeviceVCTest, EachKindGetsItsRowsAndTheBatteryBarStaysInItsOutline) {
  store("我的ORBIX (设备1)", kOrbixStored, "1", "100");
  store("我的TESMA (设备2)", kTesmaStored, "0", "150");
  store("旧灯", "A1B2C3D4E5F6015", "0", "abc");  // a one-digit version: kind unknown
  // A two-character serial combined with a negative battery level.
  store("短", "05", "0", "-5");
  open();
  ASSERT_EQ(page->cards().size(), 4);
  EXPECT_EQ(rowTitles(card(0)), QStringList({"设备名称", "蓝牙连接", "删除设备"}));
  EXPECT_EQ(rowValue(card(0), 0), "我的ORBIX (设备1)");
  EXPECT_EQ(rowValue(card(0), 1), "已连接");
  EXPECT_EQ(rowTitles(card(1)), QStringList({"设备名称", "蓝牙连接", "WIFI连接", "删除设备"}));
  EXPECT_EQ(rowValue(card(1), 1), "未连接");
  // Only the tesma card draws a centre overlay.
  EXPECT_FALSE(card(1)->centerOverlay()->pixmap().isNull());
  EXPECT_TRUE(card(0)->centerOverlay()->pixmap().isNull());
  EXPECT_EQ(rowTitles(card(2)), QStringList({"删除设备"}));
  // A card of unknown kind has no product picture and offers only the delete row.
  EXPECT_TRUE(card(2)->centerImg()->pixmap().isNull());

  EXPECT_EQ(card(0)->serialLabel()->text(), "A1B2C3D4E5F6");
  // The serial label shows only the id before the suffix, as card 0 does; a serial this short is
  // shown whole.
  EXPECT_EQ(card(3)->serialLabel()->text(), "05");  // too short to cut
  EXPECT_EQ(card(0)->bateryLabel()->text(), "100％");
  const struct {
    int card, width;
  } bars[] = {{0, 20}, {1, 20}, {2, 0}, {3, 0}};
  for (const auto& b : bars) EXPECT_EQ(card(b.card)->remainBatImg()->width(), b.width) << b.card;
  // The width scales linearly, so 50 gives 10, half of the full 20.
  EXPECT_EQ(DevicesCollectionCell::batteryBarWidth("50"), 10);
  EXPECT_EQ(DevicesCollectionCell::batteryBarWidth("0"), 0);
}

TEST_F(ManageDeviceVCTest, ArrowsFollowTheCardInViewWithOneAndThreeCards) {
  store("a", kOrbixStored);
  open();
  // A page with a single card shows neither arrow.
  EXPECT_TRUE(arrows(false, false));
  rootNavigation()->popViewControllerAnimated(false);
  settle();

  store("b", kTesmaStored);
  store("c", kOtherOrbixStored);
  open();
  // allIndex is the number of cards.
  EXPECT_EQ(page->allIndex(), 3);
  EXPECT_TRUE(arrows(false, true));
  page->rightNextTap();
  EXPECT_TRUE(arrows(true, true));
  page->rightNextTap();
  EXPECT_EQ(page->currentIndex(), 3);
  EXPECT_TRUE(arrows(true, false));
  page->rightNextTap();  // never beyond the last card
  EXPECT_EQ(page->currentIndex(), 3);
  // Card 3 sits two pager widths into the scroll area.
  EXPECT_EQ(page->deviceCollection()->horizontalScrollBar()->value(), 2 * page->deviceCollection()->width());
  page->leftNextTap();
  page->leftNextTap();
  page->leftNextTap();
  // Three taps left from card 3 stop at card 1, which hides the left arrow.
  EXPECT_EQ(page->currentIndex(), 1);
  EXPECT_TRUE(arrows(false, true));
}

TEST_F(ManageDeviceVCTest, ASwipeTurnsToTheNeighbouringCardAndAShortOneSpringsBack) {
  store("a", kOrbixStored);
  store("b", kTesmaStored);
  open();
  QWidget* viewport = page->deviceCollection()->viewport();
  // A press, one move and a release on the viewport; the move reports the left button as held, so
  // the page sees a drag.
  const auto swipe = [&](int fromX, int toX) {
    QTest::mousePress(viewport, Qt::LeftButton, {}, QPoint(fromX, 100));
    QMouseEvent move(QEvent::MouseMove, QPointF(toX, 100), viewport->mapToGlobal(QPointF(toX, 100)), Qt::NoButton,
                     Qt::LeftButton, {});
    QCoreApplication::sendEvent(viewport, &move);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, QPoint(toX, 100));
  };
  // A 40-pixel drag is not enough to turn a card, and the pager springs back to 0.
  swipe(300, 260);  // too short
  EXPECT_EQ(page->currentIndex(), 1);
  EXPECT_EQ(page->deviceCollection()->horizontalScrollBar()->value(), 0);
  // A 200-pixel drag towards later cards turns exactly one card.
  swipe(300, 100);
  EXPECT_EQ(page->currentIndex(), 2);
  EXPECT_TRUE(arrows(true, false));
  swipe(300, 20);  // nothing beyond the last card
  EXPECT_EQ(page->currentIndex(), 2);
  // A drag to the right turns back one card.
  swipe(60, 300);
  EXPECT_EQ(page->currentIndex(), 1);
  EXPECT_EQ(page->deviceCollection()->horizontalScrollBar()->value(), 0);
}

// A wheel or a touchpad sideways over the cards comes to rest on a whole card, as a swipe does:
// the card in view is the current one and the arrows follow it.
TEST_F(ManageDeviceVCTest, TheWheelAndATouchpadComeToRestOnAWholeCard) {
  store("a", kOrbixStored);
  store("b", kTesmaStored);
  store("c", kOtherOrbixStored);
  open();
  QScrollArea* pager = page->deviceCollection();
  const int cardWidth = pager->width();
  const QPointF at(pager->mapTo(window(), pager->rect().center()));
  const auto wheel = [&](QPoint angle, QPoint pixels, Qt::ScrollPhase phase) {
    Finger::wheel(window()->windowHandle(), at, angle, pixels, phase);
  };
  // Notch sends angle deltas only, with no phase. Touchpad sends pixel deltas framed by begin and
  // end phases. TouchpadWithoutPhases sends pixel deltas with no phase at all, so the page has to
  // notice on its own when the events stop.
  enum Kind { Notch, Touchpad, TouchpadWithoutPhases };
  struct Row {
    const char* name;
    qint64 startCard;
    Kind kind;
    int dx, dy;  // negative ones move towards later cards
    int times;
    qint64 card;
  };
  // With moves of a sixth of a card, four moves cover two thirds of a card, which is past half and
  // turns it. Two moves cover one third, which is under half and springs back.
  const int step = cardWidth / 6;  // a touchpad's move, in pixels
  // Each row gives the start card, the kind, the delta per event, the number of events and the
  // card expected at rest.
  const Row rows[] = {
      {"a sideways notch turns to the next card", 1, Notch, -120, 0, 1, 2},
      {"a sideways notch back turns back", 3, Notch, 120, 0, 1, 2},
      {"a notch down turns to the next card", 1, Notch, 0, -120, 1, 2},
      {"notches past the last card stop there", 2, Notch, -120, 0, 4, 3},
      {"a touchpad swipe of over half a card turns it", 1, Touchpad, -step, 0, 4, 2},
      {"a touchpad swipe of under half a card springs back", 2, Touchpad, -step, 0, 2, 2},
      {"a touchpad that never says its gesture ended settles when it stops", 1, TouchpadWithoutPhases, -step, 0, 4, 2},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    while (page->currentIndex() > r.startCard) page->leftNextTap();
    while (page->currentIndex() < r.startCard) page->rightNextTap();
    // Lets any settling left over from the previous row finish before the start position is
    // checked.
    advance(1000);
    ASSERT_EQ(pager->horizontalScrollBar()->value(), (r.startCard - 1) * cardWidth);
    if (r.kind == Touchpad) wheel({}, {}, Qt::ScrollBegin);
    for (int i = 0; i < r.times; ++i) {
      if (r.kind == Notch)
        wheel({r.dx, r.dy}, {}, Qt::NoScrollPhase);
      else
        wheel({r.dx * 8, r.dy * 8}, {r.dx, r.dy}, r.kind == Touchpad ? Qt::ScrollUpdate : Qt::NoScrollPhase);
      advance(20);
    }
    if (r.kind == Touchpad) wheel({}, {}, Qt::ScrollEnd);
    // Two seconds covers the snap to a whole card, including the phaseless touchpad that settles
    // only after its events stop.
    advance(2000);
    EXPECT_EQ(pager->horizontalScrollBar()->value(), (r.card - 1) * cardWidth);
    EXPECT_EQ(page->currentIndex(), r.card);
    EXPECT_TRUE(arrows(r.card > 1, r.card < 3));
    // The card painted in the middle of the pager is that card.
    QWidget* shown = pager->viewport()->childAt(pager->viewport()->rect().center());
    ASSERT_NE(shown, nullptr);
    // childAt can return a widget inside the card, so either the card itself or one of its
    // descendants counts.
    EXPECT_TRUE(card(int(r.card - 1))->isAncestorOf(shown) || shown == card(int(r.card - 1)));
  }
}

TEST_F(ManageDeviceVCTest, ThePageOpensOnTheCurrentDevicesCard) {
  store("a", kOrbixStored);
  store("b", kTesmaStored);
  store("c", kOtherOrbixStored);
  // The current device's serial decides which card the page opens on.
  AppConfig::shareInstance().setCurrentDeviceSerialNum(kTesmaStored);
  open();
  EXPECT_EQ(page->currentIndex(), 2);
  EXPECT_TRUE(arrows(true, true));
  // Opening on card 2 scrolls one pager width in.
  EXPECT_EQ(page->deviceCollection()->horizontalScrollBar()->value(), page->deviceCollection()->width());
}

TEST_F(ManageDeviceVCTest, RenameChecksRunInOrderAndOnlyAGoodNewNameIsStored) {
  store("我的ORBIX (设备1)", kOrbixStored);
  store("客厅", kTesmaStored);
  open();
  const struct {
    QString name;
    QString toast, alert;
  } refused[] = {
      {"", "您尚未输入设备名称", ""},
      {"我的ORBIX (设备1)", "", "您要设置的名称已经存在"},  // its own name, brackets and all
      {"客厅", "", "您要设置的名称已经存在"},
      {"卧室 灯", "", "请将名称设置为1-10个字符之间，特殊字符除外"},
      {"abcdefghijk", "", "请将名称设置为1-10个字符之间，特殊字符除外"},
  };
  for (const auto& r : refused) {
    SCOPED_TRACE(r.name.toStdString());
    renameCard(0, r.name);
    // An empty name is refused with a toast and no alert. Every other refusal raises an alert,
    // which has to be dismissed before the next case.
    if (!r.toast.isEmpty()) {
      ASSERT_NE(TavPromptView::current(), nullptr);
      EXPECT_EQ(TavPromptView::current()->messageLabel()->text(), r.toast);
      EXPECT_EQ(alert(), nullptr);
    } else {
      ASSERT_NE(alert(), nullptr);
      EXPECT_EQ(alert()->message(), r.alert);
      alert()->pressButton(0);
    }
    // Lets the toast or alert go away before checking that no name changed.
    advance(3000);
    EXPECT_EQ(names(), QStringList({"我的ORBIX (设备1)", "客厅"}));
  }
  // An underscore is accepted, whereas the name containing a space was refused.
  renameCard(0, "卧室_1");
  advance(600);
  EXPECT_EQ(alert(), nullptr);
  EXPECT_EQ(names(), QStringList({"卧室_1", "客厅"}));
  EXPECT_EQ(rowValue(card(0), 0), "卧室_1");
}

// The app's forms tint their text fields white; the rename box is white, so its text keeps a
// dark colour of its own.
TEST_F(ManageDeviceVCTest, TheNameTypedIntoTheRenameBoxCanBeSeen) {
  store("a", kOrbixStored);
  open();
  card(0)->didSelectRowAtSection(0);
  settle();
  ASSERT_NE(alert(), nullptr);
  QLineEdit* field = alert()->textField();
  ASSERT_NE(field, nullptr);
  // Counts the pixels darker than grey level 96 in a grab of the field.
  auto darkPixels = [field] {
    const QImage image = field->grab().toImage();
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) n += qGray(image.pixel(x, y)) < 96;
    return n;
  };
  const int empty = darkPixels();
  QTest::keyClicks(field, "Lamp");
  EXPECT_EQ(field->text(), "Lamp");
  // Typing has to add more than 40 dark pixels, which proves the text is drawn dark on the white
  // box.
  EXPECT_GT(darkPixels() - empty, 40);
}

// A name typed on the keyboard as soon as the rename dialog shows goes into its field.
TEST_F(ManageDeviceVCTest, ANameTypedAtOnceGoesIntoTheRenameBox) {
  store("a", kOrbixStored);
  open();
  Finger::tap(card(0)->rows()[0]);
  settle();
  ASSERT_NE(alert(), nullptr);
  QLineEdit* field = alert()->textField();
  ASSERT_NE(field, nullptr);
  // The keys are sent to the window rather than the field, so this works only if the dialog has
  // given its field focus as it shows.
  for (const char c : std::string("Lamp_01")) QTest::keyClick(window()->windowHandle(), c);
  EXPECT_EQ(field->text(), "Lamp_01");
  QTest::keyClick(window()->windowHandle(), Qt::Key_Backspace);
  EXPECT_EQ(field->text(), "Lamp_0");
  Finger::tap(alert()->view()->findChild<QPushButton*>("alertButton1"));  // "确定"
  settle();
  EXPECT_EQ(names(), QStringList({"Lamp_0"}));
}

// A name typed into the rename dialog and confirmed with Return is stored and the dialog
// closes; Escape closes it and keeps the name.
TEST_F(ManageDeviceVCTest, ARenameIsConfirmedWithReturnAndCancelledWithEscape) {
  store("a", kOrbixStored);
  open();
  QWindow* w = window()->windowHandle();
  const struct {
    const char* typed;
    Qt::Key key;
    const char* stored;
  } cases[] = {{"Lamp_1", Qt::Key_Escape, "a"}, {"Lamp_2", Qt::Key_Return, "Lamp_2"}, {"Lamp_3", Qt::Key_Enter, "Lamp_3"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    Finger::tap(card(0)->rows()[0]);
    settle();
    ASSERT_NE(alert(), nullptr);
    for (const char ch : std::string(c.typed)) QTest::keyClick(w, ch);
    ASSERT_EQ(alert()->textField()->text(), c.typed);
    QTest::keyClick(w, c.key);
    settle();
    EXPECT_EQ(alert(), nullptr);
    advance(1000);
    EXPECT_EQ(names(), QStringList({c.stored}));
    EXPECT_EQ(rowValue(card(0), 0), c.stored);
  }
}

TEST_F(ManageDeviceVCTest, DeletingRenumbersTheSelfieLightDefaultNamesOnly) {
  store("我的ORBIX (设备1)", kOrbixStored);
  // The adjacent string literals join into a 12-character id followed by the orbix suffix.
  store("我的ORBIX (设备2)", "111111111111" "0112");
  store("书房", "222222222222" "0112");
  store("我的TESMA (设备3)", kTesmaStored);
  store("我的ORBIX (设备3)", kOtherOrbixStored);
  open();
  // Section 2 of an orbix card is its delete row.
  card(1)->didSelectRowAtSection(2);
  settle();
  ASSERT_NE(alert(), nullptr);
  EXPECT_EQ(alert()->message(), "是否删除该设备");
  alert()->pressButton("取消");
  settle();
  // Cancelling leaves all five rows in the registry.
  EXPECT_EQ(rows().size(), 5);

  card(1)->didSelectRowAtSection(2);
  settle();
  alert()->pressButton("确定");
  settle();
  // Deleting the orbix default named 2 renumbers the orbix default named 3 down to 2. The user's
  // own name and the tesma default keep theirs.
  EXPECT_EQ(names(), QStringList({"我的ORBIX (设备1)", "书房", "我的TESMA (设备3)", "我的ORBIX (设备2)"}));
  EXPECT_EQ(page->allIndex(), 4);
  // After the delete the page shows card 1 of the four that remain.
  EXPECT_EQ(page->currentIndex(), 1);
  EXPECT_TRUE(arrows(false, true));
  // Nothing was connected: the first remaining device is scanned for and made current.
  EXPECT_EQ(currentSerial(), kOrbixStored);
  // The link's serial is the stored serial with its suffix removed.
  EXPECT_EQ(link->serialNum(), "A1B2C3D4E5F6");
}

TEST_F(ManageDeviceVCTest, DeletingTheConnectedCurrentDeviceConnectsTheFirstRemainingOne) {
  SimulatedDevice* tesma = world().addTesma(SimulatedWorld::kDefaultTesmaId);
  SimulatedDevice* orbix = world().addOrbix(SimulatedWorld::kDefaultOrbixId);
  store("a", kTesmaStored);
  store("b", kOrbixStored, "1");
  AppConfig::shareInstance().setCurrentDeviceSerialNum(kOrbixStored);
  connectTo(orbix);
  open();

  // Another device while one stays connected: nothing changes on the link.
  card(0)->alertViewClickedButtonAtIndex(DevicesCollectionCell::kDeleteTag, 1);
  settle();
  EXPECT_TRUE(orbix->isConnected());
  EXPECT_EQ(currentSerial(), kOrbixStored);
  EXPECT_FALSE(link->isScaning());

  world().addTesma(SimulatedWorld::kDefaultTesmaId);
  store("c", kTesmaStored);
  // Pops the page and opens it again so that the new tesma row gets a card, behind the orbix card.
  rootNavigation()->popViewControllerAnimated(false);
  open();
  ASSERT_EQ(page->cards().size(), 2);
  card(0)->alertViewClickedButtonAtIndex(DevicesCollectionCell::kDeleteTag, 1);  // the current one
  // Deleting the current device cuts its connection, makes the first remaining device current and
  // connects to it.
  advance(3000);
  EXPECT_FALSE(orbix->isConnected());
  EXPECT_EQ(currentSerial(), kTesmaStored);
  ASSERT_NE(link->activePeripheral(), nullptr);
  EXPECT_EQ(link->activePeripheral()->name(), "Qk508r-9F8E7D6C");
  // Only one row remains, and it is flagged connected.
  EXPECT_EQ(flags(), QStringList({"1"}));
  Q_UNUSED(tesma);
}

TEST_F(ManageDeviceVCTest, DeletingTheLastDeviceClosesThePageAndForgetsTheCurrentDevice) {
  store("a", kOrbixStored);
  AppConfig::shareInstance().setCurrentDeviceSerialNum(kOrbixStored);
  open();
  card(0)->alertViewClickedButtonAtIndex(DevicesCollectionCell::kDeleteTag, 1);
  // Within half a second the page reports that no device is left, clears the current serial and
  // leaves the stack.
  advance(500);
  ASSERT_NE(alert(), nullptr);
  EXPECT_EQ(alert()->message(), "您尚未添加任何设备");
  EXPECT_EQ(currentSerial(), "");
  EXPECT_EQ(stackClassNames(), QStringList({"HomePageVC"}));
  // By now the page has either been destroyed or been taken out of its navigation controller.
  EXPECT_TRUE(page.isNull() || !page->navigationController());
}

TEST_F(ManageDeviceVCTest, WithNoDeviceStoredThePageSaysSoAndCloses) {
  // A current serial with an empty registry is cleared when the page closes.
  AppConfig::shareInstance().setCurrentDeviceSerialNum(kOrbixStored);
  open();
  advance(500);
  ASSERT_NE(alert(), nullptr);
  EXPECT_EQ(alert()->message(), "您尚未添加任何设备");
  EXPECT_EQ(currentSerial(), "");
  EXPECT_EQ(stackClassNames(), QStringList({"HomePageVC"}));
}

TEST_F(ManageDeviceVCTest, ACardReconnectsItsDeviceOnTheSimulatedWorld) {
  SimulatedDevice* orbix = world().addOrbix(SimulatedWorld::kDefaultOrbixId);
  SimulatedDevice* tesma = world().addTesma(SimulatedWorld::kDefaultTesmaId);
  store("a", kOrbixStored, "1");
  store("b", kTesmaStored, "0");
  AppConfig::shareInstance().setCurrentDeviceSerialNum(kOrbixStored);
  connectTo(orbix);
  open();

  // Section 1 is the Bluetooth row; tapping it on the card that is already connected only raises
  // an alert.
  card(0)->didSelectRowAtSection(1);
  settle();
  ASSERT_NE(alert(), nullptr);
  EXPECT_EQ(alert()->message(), "该设备已连接");
  alert()->pressButton(0);
  settle();

  // Before anything connects, tapping the tesma's Bluetooth row shows the spinner, hides the row's
  // accessory icon, clears every flag and makes the tesma current.
  card(1)->didSelectRowAtSection(1);
  settle();
  EXPECT_TRUE(card(1)->isReconnecting());
  ASSERT_NE(card(1)->spinerView(), nullptr);
  EXPECT_TRUE(card(1)->spinerView()->isAnimating());
  EXPECT_FALSE(card(1)->rows()[1]->accesoryIcon()->isVisibleTo(card(1)));
  EXPECT_EQ(flags(), QStringList({"0", "0"}));
  EXPECT_EQ(currentSerial(), kTesmaStored);

  advance(3000);
  EXPECT_FALSE(orbix->isConnected());
  EXPECT_TRUE(tesma->isConnected());
  EXPECT_FALSE(card(1)->isReconnecting());
  EXPECT_EQ(card(1)->spinerView(), nullptr);
  EXPECT_TRUE(card(1)->rows()[1]->accesoryIcon()->isVisibleTo(card(1)));
  EXPECT_EQ(flags(), QStringList({"0", "1"}));
  EXPECT_EQ(rowValue(card(1), 1), "已连接");
  EXPECT_EQ(rowValue(card(0), 1), "未连接");
}

TEST_F(ManageDeviceVCTest, AReconnectionEndsOnATimeOutOrWhenTheLinkSaysNothing) {
  store("a", kOrbixStored);
  open();
  card(0)->didSelectRowAtSection(1);  // nothing in range
  // With nothing in range, the reconnection is still pending at 4990 ms and is over at exactly
  // 5000 ms.
  advance(4990);
  EXPECT_TRUE(card(0)->isReconnecting());
  advance(10);
  EXPECT_FALSE(card(0)->isReconnecting());
  EXPECT_EQ(flags(), QStringList({"0"}));

  // A device that never completes the connection: the link reports nothing at all.
  world().addOrbix(SimulatedWorld::kDefaultOrbixId)->setConnectBehaviour(SimulatedDevice::ConnectBehaviour::Hang);
  card(0)->didSelectRowAtSection(1);
  // A hanging connect never gets a report from the link, so only the card's own wait of
  // kReconnectWaitMs ends the reconnection.
  advance(DevicesCollectionCell::kReconnectWaitMs - 10);
  EXPECT_TRUE(card(0)->isReconnecting());
  advance(10);
  EXPECT_FALSE(card(0)->isReconnecting());
  EXPECT_EQ(card(0)->spinerView(), nullptr);
}

// The time-out of a card's reconnection belongs to the page: the spinner ends and the user
// stays on the page, which keeps its cards.
TEST_F(ManageDeviceVCTest, AReconnectionTimingOutOnThePageLeavesThePageOnTop) {
  store("a", kOrbixStored);
  store("b", kTesmaStored);
  open();
  card(1)->didSelectRowAtSection(1);  // nothing in range
  // Running past the link's connect time-out stops the spinner, but it leaves the page on top with
  // no alert.
  advance(CBCentralSignleton::kConnectTimeoutMs + 1000);
  settle();
  EXPECT_EQ(stackClassNames(), QStringList({"HomePageVC", "ManageDeviceVC"}));
  EXPECT_FALSE(card(1)->isReconnecting());
  EXPECT_EQ(card(1)->spinerView(), nullptr);
  EXPECT_EQ(alert(), nullptr);
  EXPECT_EQ(page->cards().size(), 2);
}

TEST_F(ManageDeviceVCTest, ARefreshThatStopsTheScanEndsAPendingReconnection) {
  store("a", kOrbixStored);
  store("b", kTesmaStored);
  open();
  card(0)->didSelectRowAtSection(1);
  // Renaming card 1 refreshes the page, and that refresh stops the scan started for card 0, which
  // ends card 0's reconnection.
  renameCard(1, "镜子");
  advance(10);
  EXPECT_FALSE(link->isScaning());
  EXPECT_FALSE(card(0)->isReconnecting());
}

TEST_F(ManageDeviceVCTest, AConnectionToAnotherDeviceDoesNotMarkTheReconnectingCard) {
  SimulatedDevice* orbix = world().addOrbix(SimulatedWorld::kDefaultOrbixId);
  store("a", kTesmaStored);
  store("b", kOrbixStored);
  open();
  card(0)->didSelectRowAtSection(1);              // the mirror is not in range
  DeviceBook::connectDevice(kOrbixStored);        // the side menu sends the link elsewhere
  advance(3000);
  EXPECT_TRUE(orbix->isConnected());
  EXPECT_FALSE(card(0)->isReconnecting());
  // Only the orbix row, which is second in row order, ends up flagged; the reconnecting tesma card
  // is not marked.
  EXPECT_EQ(flags(), QStringList({"0", "1"}));
}

TEST_F(ManageDeviceVCTest, WithBluetoothOffTheCardOffersTheSettings) {
  store("a", kOrbixStored);
  // State 4 is the state GlobalDefine describes as BLE powered off.
  UserDefaults::standard().setInteger("currentBLEstate", 4);
  open();
  card(0)->didSelectRowAtSection(1);
  settle();
  ASSERT_NE(alert(), nullptr);
  EXPECT_EQ(alert()->alertTitle(), "打开蓝牙来允许“Kelvor”连接到配件");
  alert()->pressButton("设置");
  settle();
  // The settings button only opens the Bluetooth settings URL; it neither reconnects nor scans.
  EXPECT_EQ(UrlOpener::instance().openedURLs(), QStringList({"prefs:root=Bluetooth"}));
  EXPECT_FALSE(card(0)->isReconnecting());
  EXPECT_FALSE(link->isScaning());
}

// From the keyboard: Escape takes "好", which only closes the alert; Return takes "设置".
TEST_F(ManageDeviceVCTest, EscapeClosesTheCardsBluetoothAlertWithoutOpeningTheSettings) {
  store("a", kOrbixStored);
  UserDefaults::standard().setInteger("currentBLEstate", 4);
  open();
  const struct {
    const char* name;
    Qt::Key key;
    QStringList opened;
  } cases[] = {{"Escape", Qt::Key_Escape, {}}, {"Return", Qt::Key_Return, {"prefs:root=Bluetooth"}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Compares only the URLs opened during this case, since earlier cases add to the same list.
    const qsizetype before = UrlOpener::instance().openedURLs().size();
    Finger::tap(card(0)->rows()[1]);
    settle();
    ASSERT_NE(alert(), nullptr);
    QTest::keyClick(window()->windowHandle(), c.key);
    settle();
    EXPECT_EQ(alert(), nullptr);
    EXPECT_EQ(UrlOpener::instance().openedURLs().mid(before), c.opened);
    EXPECT_FALSE(card(0)->isReconnecting());
  }
}

TEST_F(ManageDeviceVCTest, TheMenusDeviceEntryOpensThePageAndAMirrorsWifiRowTheForm) {
  store("a", kTesmaStored);
  auto* home = qobject_cast<HomePageVC*>(rootNavigation()->topViewController());
  ASSERT_NE(home, nullptr);
  // Opens the page through the home page's left menu instead of pushing it directly.
  home->selectLeftMenuType(LeftMenuView::ManageDevices);
  advance(500);
  page = qobject_cast<ManageDeviceVC*>(rootNavigation()->topViewController());
  ASSERT_NE(page, nullptr);
  // On a tesma card, section 2 is the WIFI row, which pushes the Wi-Fi form carrying that card's
  // stored serial.
  card(0)->didSelectRowAtSection(2);
  settle();
  auto* form = qobject_cast<WifiConnectVC*>(rootNavigation()->topViewController());
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->serialStr(), kTesmaStored);
}
