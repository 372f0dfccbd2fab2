// Text from outside — server replies, stored catalogue rows, settings, device names, typed
// numbers — reaches every screen that shows it as plain text, whatever markup or size it has.
#include "accounts/GuideLoginVC.h"
#include "accounts/PhoneLoginVC.h"
#include "accounts/VerifyCodeVC.h"
#include "app/AppConfig.h"
#include "app/AppDelegate.h"
#include "common/CoreLabel.h"
#include "common/EmptyDataTable.h"
#include "common/TavPromptView.h"
#include "device/CollecSubButtonCell.h"
#include "device/DevicesCollectionCell.h"
#include "device/FMDBManager.h"
#include "device/ManualConnectCell.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/Reachability.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/PlainText.h"
#include "platform/ui/Window.h"
#include "scenes/DownLoadSceneMgr.h"
#include "scenes/HomeCarouselModel.h"
#include "scenes/HomeCarouselView.h"
#include "scenes/HomePageVC.h"
#include "scenes/LeftMenuView.h"
#include "scenes/LightDetailVC.h"
#include "scenes/LightToast.h"
#include "support/DevServerFixture.h"
#include "support/OutsideText.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

#include <memory>

using namespace platform;

namespace {
// Catalogue path the home stack requests; tests replace its reply on the server.
const QString kScenes = "/app/mirror/ios_light";
// Stored by signIn as the current device's serial and as the one device row.
const QString kSerial = "A1B2C3D4E5F60112";  // an ORBIX

QByteArray json(const QJsonObject& o) { return QJsonDocument(o).toJson(QJsonDocument::Compact); }

// One instance per entry of hostileTexts(); the parameter is the entry's index.
class OutsideTextTest : public DevServerFixture, public ::testing::WithParamInterface<int> {
protected:
  // The network status is forced before launch so the app starts as if on WiFi.
  void SetUp() override {
    DevServerFixture::SetUp();
    Reachability::setForcedStatus(Reachability::ReachableViaWiFi);
    delegate = launchApp();
    ASSERT_TRUE(window());
  }
  // The delegate is released first and settle lets deferred deletions run before the forced status
  // is cleared.
  void TearDown() override {
    delegate.reset();
    settle();
    Reachability::clearForcedStatus();
    DevServerFixture::TearDown();
  }

  static QString hostile() { return hostileTexts().at(GetParam()).text; }

  // A phone account signed in on the server and the phone, with one device registered.
  void signIn() {
    const qint64 id = server().addUser("13800138000", "abc123");
    ASSERT_GT(id, 0);
    // Stores the credentials with a session the server created, so the phone counts as signed in
    // without going through the sign-in screens.
    AppConfig::shareInstance().setMobile("13800138000", "abc123", QString::number(id), server().createSession(id));
    AppConfig::shareInstance().setCurrentDeviceSerialNum(kSerial);
    // The table must exist before the insert.
    ASSERT_TRUE(FMDBManager::shareInstance().createDeviceTable());
    ASSERT_TRUE(FMDBManager::shareInstance().InsertDeviceInfo(
        {{"name", "我的ORBIX (设备1)"}, {"serial", kSerial}, {"isConnect", "0"}, {"batlevel", "50"}}));
  }
  // The home stack as a sign-in makes it, once its catalogue exchange is over.
  HomePageVC* openHome() {
    delegate->setUserLoginType(1);
    settle();
    // nullptr when there is no navigation or its root is not a HomePageVC.
    auto* home = rootNavigation() ? qobject_cast<HomePageVC*>(rootNavigation()->rootViewController()) : nullptr;
    // EXPECT rather than ASSERT because the helper returns a value; the second settle lets the
    // screens apply the finished replies.
    EXPECT_TRUE(networkIdle());
    settle();
    return home;
  }
  // Drags and rests at the page's offset, e.g. page 3 rests at 3 × kWidth; the 500 ms lets the
  // carousel finish and update its labels.
  static void restOn(HomeCarouselModel* carousel, int page) {
    carousel->beginDrag(page * Window::kWidth);
    carousel->restAt(page * Window::kWidth);
    advance(500);
  }
  // Waits for an alert, then looks up its message label by object name; nullptr if no alert came.
  const QLabel* alertMessage() {
    EXPECT_TRUE(waitFor([] { return alert() != nullptr; }));
    return alert() ? alert()->view()->findChild<QLabel*>("alertMessage") : nullptr;
  }

  std::unique_ptr<AppDelegate> delegate;
};

TEST_P(OutsideTextTest, ASignInRefusalShowsTheServersMessagePlainly) {
  // A refusal (code 0) whose msg is the hostile text, served as text/html, so the alert must show
  // it plainly regardless of the content type.
  server().setCannedReply(PhoneLoginVC::kLoginPath, {200, "text/html", json({{"code", 0}, {"msg", hostile()}}), 0});
  auto* chooser = qobject_cast<GuideLoginVC*>(rootNavigation()->rootViewController());
  ASSERT_TRUE(chooser);
  chooser->PhoneLoginButton()->click();
  settle();
  auto* screen = qobject_cast<PhoneLoginVC*>(topScreen());
  ASSERT_TRUE(screen);
  screen->mobileTextField()->setText("13800138000");
  screen->pwdTextField()->setText("abc123");
  screen->confirmButton()->click();
  expectShownPlainly(alertMessage(), hostile());
}

TEST_P(OutsideTextTest, ASignedOutNoticeShowsTheServersMessagePlainly) {
  signIn();
  // login_state 3 with login_msg makes the home stack show the server's message in an alert.
  server().setCannedReply(kScenes, {200, "text/html",
                                    json({{"code", 0}, {"login_state", 3}, {"login_msg", hostile()}}), 0});
  openHome();
  expectShownPlainly(alertMessage(), hostile());
}

TEST_P(OutsideTextTest, CatalogueTextsShowPlainlyOnTheCarousel) {
  signIn();
  // Replies over 4 MB are refused whole, so each of the two texts carries at most 1 M characters.
  const QString text = hostile().left(1024 * 1024);
  const QJsonObject scene{{"light_name", text}, {"light_source", text}, {"light_code", "F1"}};
  // A success reply echoing the phone's own session, carrying one scene built from the hostile
  // text.
  server().setCannedReply(kScenes, {200, "text/html",
                                    json({{"code", 1}, {"login_state", 1},
                                          {"session_id", AppConfig::shareInstance().session()},
                                          {"data", QJsonArray{scene}}}),
                                    0});
  HomePageVC* home = openHome();
  ASSERT_TRUE(home);
  // One scene past the defaults; pages count from 0, so page defaultSceneCount is the server's
  // scene.
  ASSERT_EQ(home->carousel()->allSceneCount(), home->carousel()->defaultSceneCount() + 1);
  restOn(home->carousel(), home->carousel()->defaultSceneCount());
  expectShownPlainly(home->carouselView()->nameLabel(), text);
  expectShownPlainly(home->carouselView()->tipLabel(), text);
}

TEST_P(OutsideTextTest, AStoredSceneShowsPlainlyOnALaterVisit) {
  signIn();
  // What an earlier visit stored; the server is gone this time.
  DownLoadSceneMgr& catalogue = DownLoadSceneMgr::shareInstance();
  ASSERT_TRUE(catalogue.createDownLoadListTable());
  ASSERT_TRUE(catalogue.insertDownLoadList(
      {{"light_name", hostile()}, {"light_source", hostile()}, {"light_code", "F1071F0105640000"}}, "scene_6", "1"));
  // 502 so the carousel's extra page can come only from the stored row.
  server().setCannedReply(kScenes, {502, "text/html", "down", 0});
  HomePageVC* home = openHome();
  ASSERT_TRUE(home);
  // The stored row adds one page after the built-in ones; resting on page kBuiltInPages shows it.
  ASSERT_EQ(home->carousel()->defaultSceneCount(), HomeCarouselModel::kBuiltInPages + 1);
  restOn(home->carousel(), HomeCarouselModel::kBuiltInPages);
  expectShownPlainly(home->carouselView()->nameLabel(), hostile());
  expectShownPlainly(home->carouselView()->tipLabel(), hostile());
}

TEST_P(OutsideTextTest, AStoredScenesDetailPageShowsItsTextsPlainly) {
  signIn();
  DownLoadSceneMgr& catalogue = DownLoadSceneMgr::shareInstance();
  ASSERT_TRUE(catalogue.createDownLoadListTable());
  ASSERT_TRUE(catalogue.insertDownLoadList({{"light_name", hostile()}, {"light_summary", hostile()}}, "", "0"));
  auto* detail = new LightDetailVC;
  // The page is opened by the stored scene's name, so its texts come from the stored row.
  detail->setUnloadLightName(hostile());
  rootNavigation()->pushViewController(detail, false);
  settle();
  expectShownPlainly(detail->lightNameLB(), hostile());
  // The introduction wraps and the page scrolls: all of it is there, up to a length no real
  // introduction reaches.
  expectShownWrapped(detail->introduceLB(), hostile());
}

TEST_P(OutsideTextTest, TheSceneToastShowsItsDescriptionPlainly) {
  // A panel 300 high, so long text must be fitted rather than shown whole.
  LightToast toast(QRect(0, 0, Window::kWidth, 300), window());
  toast.setUpMessage(hostile());
  // As much as the panel holds; the detail page shows the rest.
  expectShownFitted(toast.messageLabel(), hostile());
}

TEST_P(OutsideTextTest, TheMenuShowsTheStoredNumberAndDeviceNamesPlainly) {
  signIn();
  // Login type 1 makes the menu show the stored number in its login line.
  AppConfig::shareInstance().setLoginType(1);
  UserDefaults::standard().setString("Mobile", hostile());
  ASSERT_TRUE(FMDBManager::shareInstance().InsertDeviceInfo({{"name", hostile()}, {"serial", "A1B2C3D4E5F70112"}, {"isConnect", "0"}}));
  LeftMenuView menu(QRect(0, 0, 300, Window::kHeight), window());
  expectShownPlainly(menu.findChild<QLabel*>("loginLine"), QString("您正在使用%1登录").arg(hostile()));
  // The device row holds the capped form, so a name past the limit appears shortened.
  EXPECT_TRUE(menu.rowTexts().contains(PlainText::capped(hostile())));
}

TEST_P(OutsideTextTest, TheDevicePagesShowRegistryValuesPlainly) {
  DevicesCollectionCell card(QSize(Window::kWidth, 500), window());
  card.setDevicesWithDict({{"serial", hostile()}, {"type_version", hostile()}, {"batlevel", hostile()}});
  expectShownPlainly(card.versonLabel(), hostile());
  // The battery label appends a full-width percent sign after the text.
  expectShownPlainly(card.bateryLabel(), hostile() + "％");
  // The serial label is checked only for plain format and the length bound.
  EXPECT_EQ(card.serialLabel()->textFormat(), Qt::PlainText);
  EXPECT_LE(card.serialLabel()->text().size(), PlainText::kMaxLength);

  CollecSubButtonCell row(window());
  row.setTitle(hostile());
  row.setContentWithStr(hostile());
  expectShownPlainly(row.tipLabel(), hostile());
  expectShownPlainly(row.statusLabel(), hostile());
}

TEST_P(OutsideTextTest, TheNearbyListShowsAnAdvertisedNamePlainly) {
  ManualConnectCell cell(window());
  cell.setPeripheralName(hostile(), {});
  expectShownPlainly(cell.deviceLabel(), hostile());
}

TEST_P(OutsideTextTest, TheToastShowsItsMessagePlainly) {
  // No image name, so only the message is checked.
  TavPromptView* toast = TavPromptView::showWithImageName(QString(), hostile());
  ASSERT_TRUE(toast);
  expectShownPlainly(toast->messageLabel(), hostile());
  // However long the message, the toast stays no wider than the window.
  EXPECT_LE(toast->width(), Window::kWidth);
}

TEST_P(OutsideTextTest, TheCodePageShowsTheTypedNumberPlainly) {
  auto* page = new VerifyCodeVC;
  page->setMobileStr(hostile());
  rootNavigation()->pushViewController(page, false);
  settle();
  // The number is looked up by the label's object name.
  expectShownPlainly(page->view()->findChild<QLabel*>("phoneLab"), hostile());
}

// The shared pieces later screens put outside text in: a bar title, an empty list's message.
TEST_P(OutsideTextTest, TheBarTitleAndAnEmptyListsMessageArePlain) {
  auto* page = new ViewController;
  page->navigationItem()->setTitle(hostile());
  rootNavigation()->pushViewController(page, false);
  settle();
  expectShownPlainly(rootNavigation()->navigationBar()->findChild<QLabel*>("navigationTitle"), hostile());

  // An empty table on the page, so the helper shows the message as its background view.
  QTableView table(page->view());
  EmptyDataTable::tableViewDisplayWitMsg(&table, hostile(), 0);
  expectShownPlainly(EmptyDataTable::backgroundView(&table), hostile());
}

// Builds each case's name from its `what` by keeping only letters and digits, e.g. "<b> tag" gives
// "btag", since gtest accepts only alphanumerics and underscores in names.
std::string caseName(const ::testing::TestParamInfo<int>& info) {
  std::string name;
  for (const char c : std::string(hostileTexts().at(info.param).what))
    if (std::isalnum(static_cast<unsigned char>(c))) name += c;
  return name;
}

// Range(0, n) yields indices 0 to n−1, one instance per hostile text.
INSTANTIATE_TEST_SUITE_P(HostileTexts, OutsideTextTest, ::testing::Range(0, int(hostileTexts().size())), caseName);

}  // namespace
