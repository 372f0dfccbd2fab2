// The home screen on real parts: the link on the simulated backend with an ORBIX in range, the
// local application server over loopback HTTP, the registry and catalogue in SQLite files, the
// window offscreen, and the launch sequence of the application delegate.
#include "device/LinkTestFixture.h"

#include "app/AppConfig.h"
#include "app/AppDelegate.h"
#include "app/ServerConfig.h"
#include "common/BaseViewController.h"
#include "common/CustomNav.h"
#include "common/Helpers.h"
#include "device/ConnectTesmaVC.h"
#include "device/DeviceCommand.h"
#include "device/FMDBManager.h"
#include "media/MyTesmaCameraVC.h"
#include "platform/camera/CameraPermission.h"
#include "platform/foundation/SecureStore.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/HttpClient.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Image.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Window.h"
#include "scenes/DownLoadSceneMgr.h"
#include "scenes/HomeCarouselModel.h"
#include "scenes/HomeCarouselView.h"
#include "scenes/HomePageControl.h"
#include "scenes/HomePageGuideView.h"
#include "scenes/HomePageVC.h"
#include "scenes/HomeLightTypeCell.h"
#include "scenes/HomeScenePager.h"
#include "scenes/LightDetailVC.h"
#include "scenes/LightToast.h"
#include "scenes/LeftMenuView.h"
#include "scenes/SceneLayerView.h"
#include "scenes/ScenePictureDownload.h"
#include "platform/ui/GifPlayer.h"
#include "support/Finger.h"
#include "support/TestServer.h"
#include "devserver/SceneCatalogue.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QTest>
#include <QWindow>

using namespace platform;

namespace {
constexpr double W = Window::kWidth;
const char* kOrbixId = "A1B2C3D4E5F6";
const QString kSerial = QString(kOrbixId) + "0112";  // ORBIX, version 12
const QString kScenes = "/app/mirror/ios_light";
const QString kDownloadedCode = "F1071F0105640000";

QByteArray changeLightHead() { return QByteArray::fromHex("F10F1F"); }
}  // namespace

class HomePageTest : public LinkTestFixture {
protected:
  void SetUp() override {
    LinkTestFixture::SetUp();
    devserver::DevServer::Options options;
    options.kdfIterations = 2000;
    ASSERT_NO_FATAL_FAILURE(m_local.start(options));

    orbix = world().addOrbix(kOrbixId);
    UserDefaults::standard().setBool(HomePageVC::kGuideFlag, true);
    delegate = launchApp();
    ASSERT_TRUE(window());
  }
  void TearDown() override {
    delegate.reset();
    m_local.stop();
  }

  devserver::DevServer& server() { return m_local.server(); }

  // A phone account signed in on the server and on the phone, with the ORBIX as its one device.
  void signIn() {
    const qint64 id = server().addUser("13800138000", "abc123");
    ASSERT_GT(id, 0);
    AppConfig::shareInstance().setMobile("13800138000", "abc123", QString::number(id), server().createSession(id));
    AppConfig::shareInstance().setCurrentDeviceSerialNum(kSerial);
    FMDBManager& registry = FMDBManager::shareInstance();
    ASSERT_TRUE(registry.createDeviceTable());
    ASSERT_TRUE(registry.InsertDeviceInfo({{"name", "我的ORBIX (设备1)"}, {"serial", kSerial}, {"isConnect", "0"},
                                           {"batlevel", "50"}, {"led_mode", "1"}, {"led_intensity", "100"}}));
  }
  // The home stack becomes the root, as every sign-in and every new device make it. The home
  // screen asks for the scene catalogue as it loads; that exchange is over on return, so a late
  // reply never reloads the carousel in the middle of a test.
  HomePageVC* openHome() {
    delegate->setUserLoginType(1);
    settle();
    auto* home = rootNavigation() ? qobject_cast<HomePageVC*>(rootNavigation()->rootViewController()) : nullptr;
    EXPECT_TRUE(home);
    EXPECT_TRUE(networkIdle());
    return home;
  }
  // Signed in, the ORBIX connected, the home open and its start-up work with the device over.
  HomePageVC* openConnectedHome() {
    signIn();
    connectTo(orbix);
    HomePageVC* home = openHome();
    advance(5000);
    return home;
  }

  // The carousel brought to rest on `page` without a gesture, as at the start of a row, and the
  // device's frames cleared.
  void restOn(HomePageVC* home, int page) {
    home->carouselView()->lightCollectionView()->setContentOffset(page * W, false);
    home->carousel()->beginDrag(page * W);
    home->carousel()->restAt(page * W);
    advance(1000);
    orbix->clearFrames();
  }
  // The carousel rests on `page` and lit its scene once since the frames were cleared (a page not
  // downloaded yet lights nothing).
  void expectRestsOnAndLit(HomePageVC* home, int page) {
    HomeScenePager* strip = home->carouselView()->lightCollectionView();
    EXPECT_FALSE(strip->isSettling());
    EXPECT_EQ(strip->contentOffset(), page * W);
    EXPECT_EQ(home->carouselView()->pageControl()->currentPage(), page);
    const QList<QByteArray> frames = home->carousel()->isBuiltInPage(page)
                                         ? QList<QByteArray>{DeviceCommand::changeLight(page + 1, 100)}
                                         : QList<QByteArray>{};
    EXPECT_EQ(lightFrames(), frames);
  }
  QList<QByteArray> lightFrames() const {
    QList<QByteArray> out;
    for (const auto& f : framesStartingWith(orbix, changeLightHead())) out << f.bytes;
    return out;
  }
  QVariantMap registryRow() const {
    for (const QVariantMap& row : FMDBManager::shareInstance().returnAllDevicesFromFMDB())
      if (row.value("serial") == kSerial) return row;
    return {};
  }
  QList<QPushButton*> coverButtons() const { return window()->findChildren<QPushButton*>("coverButton"); }
  QList<LeftMenuView*> menus() const { return window()->findChildren<LeftMenuView*>(); }
  // Times at which "refreshLeftMenu" was posted at or after `fromMs`.
  QList<qint64> refreshesSince(qint64 fromMs) const {
    QList<qint64> at;
    for (const Post& p : posted("refreshLeftMenu"))
      if (p.atMs >= fromMs) at << p.atMs;
    return at;
  }

  SimulatedDevice* orbix = nullptr;
  std::unique_ptr<AppDelegate> delegate;

private:
  TestServer m_local;
};

// --- Scene to light ---------------------------------------------------------------------------

TEST_F(HomePageTest, OpeningTheSignedInHomeSendsScene1Once) {
  signIn();
  connectTo(orbix);
  orbix->clearFrames();
  HomePageVC* home = openHome();
  ASSERT_TRUE(home);
  advance(10000);
  // Only the change-light frame of scene 1 at full intensity reached the device, once.
  const QList<QByteArray> frames = orbix->receivedFrames();
  ASSERT_EQ(frames.size(), 1);
  ASSERT_EQ(frames[0].size(), DeviceCommand::kChangeLightSize);
  EXPECT_EQ(frames[0].left(3), changeLightHead());
  EXPECT_EQ(quint8(frames[0][15]), 1);
  EXPECT_EQ(quint8(frames[0][16]), 100);
  EXPECT_EQ(home->currentlightMode(), 1);
  EXPECT_EQ(home->carouselView()->nameLabel()->text(), "晨曦草甸");
}

TEST_F(HomePageTest, AHomeNotOpenedBySignInOrANewDeviceSendsNothing) {
  signIn();
  connectTo(orbix);
  orbix->clearFrames();
  auto* home = new HomePageVC;  // isHomeFromAddNewDevice left unset
  window()->setRootViewController(new NavigationController(home));
  advance(1000);
  EXPECT_TRUE(lightFrames().isEmpty());
}

TEST_F(HomePageTest, RestingOnAPageSendsThatScenesFrameToTheDevice) {
  signIn();
  // One scene already downloaded (page 5); the server offers two more (pages 6 and 7).
  DownLoadSceneMgr& catalogue = DownLoadSceneMgr::shareInstance();
  ASSERT_TRUE(catalogue.createDownLoadListTable());
  ASSERT_TRUE(catalogue.insertDownLoadList({{"light_name", "晨雾"}, {"light_code", kDownloadedCode}}, "scene_6", "1"));
  connectTo(orbix);
  HomePageVC* home = openHome();
  ASSERT_TRUE(home);
  HomeCarouselModel* carousel = home->carousel();
  ASSERT_EQ(carousel->defaultSceneCount(), 6);
  ASSERT_EQ(carousel->allSceneCount(), 8);

  struct Row {
    int page;
    QByteArray bytes;  // empty: nothing written
  } rows[] = {
      {0, DeviceCommand::changeLight(1, 100)}, {4, DeviceCommand::changeLight(5, 100)},
      {2, DeviceCommand::changeLight(3, 100)}, {5, kDownloadedCode.toUtf8()},
      {6, {}},                                 {7, {}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.page);
    orbix->clearFrames();
    carousel->beginDrag(r.page * W);
    carousel->restAt(r.page * W);
    advance(500);
    if (r.bytes.isEmpty()) {
      EXPECT_TRUE(orbix->receivedFrames().isEmpty());
    } else {
      EXPECT_EQ(orbix->receivedFrames(), QList<QByteArray>{r.bytes});
    }
  }
  // The built-in frame carries the scene's mode and full intensity where the device reads them.
  const QByteArray mode5 = DeviceCommand::changeLight(5, 100);
  EXPECT_EQ(quint8(mode5[15]), 5);
  EXPECT_EQ(quint8(mode5[16]), 100);
  // The camera takes the last built-in mode, not the downloaded scene.
  EXPECT_EQ(home->currentlightMode(), 3);
}

TEST_F(HomePageTest, ADraggedPageLightsTheDeviceWhenItComesToRest) {
  signIn();
  connectTo(orbix);
  HomePageVC* home = openHome();
  ASSERT_TRUE(home);
  advance(100);
  orbix->clearFrames();
  // A finger swipes right to left over the carousel and lifts.
  QWidget* strip = home->carouselView()->lightCollectionView();
  auto send = [&](QEvent::Type type, int x, Qt::MouseButton button, Qt::MouseButtons buttons) {
    QWidget* target = strip->childAt(QPoint(x, 400));
    if (!target) target = strip;
    const QPoint global = strip->mapToGlobal(QPoint(x, 400));
    QMouseEvent event(type, target->mapFromGlobal(global), global, button, buttons, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
  };
  send(QEvent::MouseButtonPress, 300, Qt::LeftButton, Qt::LeftButton);
  for (int x = 280; x >= 60; x -= 20) {
    advance(16);
    send(QEvent::MouseMove, x, Qt::NoButton, Qt::LeftButton);
  }
  send(QEvent::MouseButtonRelease, 60, Qt::LeftButton, Qt::NoButton);
  advance(1000);
  EXPECT_EQ(lightFrames(), QList<QByteArray>{DeviceCommand::changeLight(2, 100)});
  EXPECT_EQ(home->currentlightMode(), 2);
}

// The photo pager's table of window events on the home carousel: mouse events delivered to the
// window as the window system does (their timestamps `msPerStep` apart, the clock moving with
// them), then the page it rests on and the one frame that lights it.
TEST_F(HomePageTest, WindowSwipesAndFlicksRestOnAPageAndLightItsScene) {
  signIn();
  connectTo(orbix);
  HomePageVC* home = openHome();
  ASSERT_TRUE(home);
  advance(100);
  HomeScenePager* strip = home->carouselView()->lightCollectionView();
  QWindow* w = window()->windowHandle();
  ASSERT_TRUE(w);
  const int y = strip->mapTo(window(), QPoint(0, 400)).y();
  struct Move {
    int fromX, toX, steps, msPerStep;
    int holdMs;                  // from the last move to the release
    bool stillLastMove = false;  // one more move, `msPerStep` later, that goes nowhere sideways
    bool clockStill = false;     // the moves reach the carousel together, as after a busy moment
    int thenMs = 0;              // before the next move of the row
  };
  struct Row {
    const char* name;
    int startPage;  // -1: the last page
    std::vector<Move> moves;
    int page;  // -1: the last page
  };
  const int F = HomeScenePager::kFrameMs;
  const std::vector<Row> rows = {
      {"a quick swipe to the left turns to the next page", 0, {{300, 60, 6, 10, 1}}, 1},
      {"a quick swipe to the right turns back", 1, {{60, 300, 6, 10, 1}}, 0},
      {"a slow drag of under half a page springs back", 0, {{300, 200, 10, 40, 300}}, 0},
      {"a quick short flick turns the page", 0, {{300, 200, 4, 10, 1}}, 1},
      {"a quick short flick back turns back", 1, {{200, 300, 4, 10, 1}}, 0},
      {"a slow drag of over half a page turns it", 0, {{350, 30, 10, 40, 300}}, 1},
      {"a swipe past the last page springs back", -1, {{300, 40, 6, 10, 1}}, -1},
      {"a swipe before the first page springs back", 0, {{60, 300, 6, 10, 1}}, 0},
      {"a flick whose last move is still turns the page", 0, {{300, 200, 4, 10, 1, true}}, 1},
      {"a flick back whose last move is still turns back", 1, {{200, 300, 4, 10, 1, true}}, 0},
      {"a finger that stood still before lifting does not flick", 0, {{300, 200, 4, 10, 150, true}}, 0},
      {"a quick flick whose moves arrive together turns the page", 0, {{300, 200, 4, 10, 1, false, true}}, 1},
      {"a slow drag whose moves arrive together springs back", 0, {{300, 200, 10, 40, 300, false, true}}, 0},
      {"a swipe during a settle turns on from the page being settled on",
       0,
       {{300, 200, 4, 10, 1, false, false, F}, {360, 10, 5, 10, 1}},
       2},
      {"a swipe back during a settle turns back to the page before the one being settled on",
       1,
       {{300, 200, 4, 10, 1, false, false, F}, {10, 360, 5, 10, 1}},
       1},
  };
  const int last = strip->pageCount() - 1;
  ASSERT_GE(last, 4);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const int start = r.startPage < 0 ? last : r.startPage;
    const int page = r.page < 0 ? last : r.page;
    restOn(home, start);
    for (const Move& m : r.moves) {
      const int ms = m.clockStill ? 0 : m.msPerStep;
      QTest::mousePress(w, Qt::LeftButton, {}, QPoint(m.fromX, y));
      for (int i = 1; i <= m.steps; ++i) {
        advance(ms);
        QTest::mouseMove(w, QPoint(m.fromX + (m.toX - m.fromX) * i / m.steps, y), m.msPerStep);
      }
      if (m.stillLastMove) {
        advance(ms);
        QTest::mouseMove(w, QPoint(m.toX, y + 1), m.msPerStep);
      }
      advance(m.clockStill ? 0 : m.holdMs);
      QTest::mouseRelease(w, Qt::LeftButton, {}, QPoint(m.toX, m.stillLastMove ? y + 1 : y), m.holdMs);
      advance(m.thenMs);
    }
    advance(1000);
    expectRestsOnAndLit(home, page);
  }
}

// The wheel, a touchpad and the arrow keys turn the carousel as a drag does: each input goes
// to the window as the window system delivers it, then the carousel rests on a whole page that
// shows its scene and lights it, once.
TEST_F(HomePageTest, TheWheelATouchpadAndTheArrowKeysTurnThePageAndLightItsScene) {
  HomePageVC* home = openConnectedHome();
  ASSERT_TRUE(home);
  HomeScenePager* strip = home->carouselView()->lightCollectionView();
  HomeCarouselModel* carousel = home->carousel();
  QWindow* w = window()->windowHandle();
  const int last = strip->pageCount() - 1;
  ASSERT_GE(last, 4);
  // What each page shows once the carousel rests on it.
  QStringList names;
  for (int p = 0; p <= last; ++p) {
    restOn(home, p);
    names << home->carouselView()->nameLabel()->text();
  }
  const QPointF at(W / 2, strip->mapTo(window(), QPoint(0, 400)).y());
  const auto wheel = [&](QPoint angle, QPoint pixels, Qt::ScrollPhase phase) { Finger::wheel(w, at, angle, pixels, phase); };
  enum Kind { Notch, Touchpad, Key };
  struct Input {
    Kind kind;
    int dx, dy;  // notch or touchpad deltas; negative ones move towards later pages
    Qt::Key key;
    int times;
  };
  struct Row {
    const char* name;
    int startPage;  // -1: the last page
    std::vector<Input> inputs;
    int page;  // -1: the last page
  };
  const int step = int(W) / 10;
  const std::vector<Row> rows = {
      {"a notch down turns to the next page", 0, {{Notch, 0, -120, Qt::Key_unknown, 1}}, 1},
      {"a notch up turns back", 2, {{Notch, 0, 120, Qt::Key_unknown, 1}}, 1},
      {"a sideways notch turns to the next page", 0, {{Notch, -120, 0, Qt::Key_unknown, 1}}, 1},
      {"three quick notches turn three pages", 0, {{Notch, 0, -120, Qt::Key_unknown, 3}}, 3},
      {"a fine wheel turns a page once its steps add up to a notch", 0, {{Notch, 0, -40, Qt::Key_unknown, 3}}, 1},
      {"notches past the last page stop there", 4, {{Notch, 0, -120, Qt::Key_unknown, 5}}, -1},
      {"a touchpad swipe of over half a page turns it", 0, {{Touchpad, -step, 0, Qt::Key_unknown, 7}}, 1},
      {"a touchpad swipe back of over half a page turns back", 3, {{Touchpad, step, 0, Qt::Key_unknown, 7}}, 2},
      {"a touchpad swipe of under half a page springs back", 2, {{Touchpad, -step, 0, Qt::Key_unknown, 3}}, 2},
      {"Right turns to the next page", 0, {{Key, 0, 0, Qt::Key_Right, 1}}, 1},
      {"Right, Right, Left", 0, {{Key, 0, 0, Qt::Key_Right, 2}, {Key, 0, 0, Qt::Key_Left, 1}}, 1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const int start = r.startPage < 0 ? last : r.startPage;
    const int page = r.page < 0 ? last : r.page;
    restOn(home, start);
    for (const Input& in : r.inputs) {
      if (in.kind == Touchpad) wheel({}, {}, Qt::ScrollBegin);
      for (int i = 0; i < in.times; ++i) {
        if (in.kind == Notch)
          wheel({in.dx, in.dy}, {}, Qt::NoScrollPhase);
        else if (in.kind == Touchpad)
          wheel({in.dx, in.dy}, {in.dx, in.dy}, Qt::ScrollUpdate);
        else
          QTest::keyClick(w, in.key);
        advance(20);
      }
      if (in.kind == Touchpad) wheel({}, {}, Qt::ScrollEnd);
    }
    advance(1000);
    expectRestsOnAndLit(home, page);
    EXPECT_EQ(home->carouselView()->nameLabel()->text(), names.value(page));
    // The scene's own set of layers lies on top, each layer drawn in place.
    const int set = carousel->topSet();
    if (carousel->isBuiltInPage(page)) {
      EXPECT_EQ(carousel->sceneSet(set).page, page);
      for (int k = 1; k <= HomeCarouselModel::kLayerCount; ++k)
        EXPECT_EQ(home->carouselView()->layerWithTag(10 * set + k)->x(), 0) << "layer " << k;
    }
  }
}

// --- Catalogue --------------------------------------------------------------------------------

TEST_F(HomePageTest, TheServersCatalogueLandsInTheStoreAndTheCarousel) {
  signIn();
  HomePageVC* home = openHome();
  ASSERT_TRUE(home);
  const QVariantMap sent = server().lastFields(kScenes);
  EXPECT_EQ(sent.value("device_type").toString(), "C");
  EXPECT_EQ(sent.value("device_version").toString(), "05");

  DownLoadSceneMgr& catalogue = DownLoadSceneMgr::shareInstance();
  EXPECT_EQ(catalogue.returnCountWhere("isDownload", "0"), 2);
  HomeCarouselModel* carousel = home->carousel();
  EXPECT_EQ(carousel->defaultSceneCount(), 5);
  EXPECT_EQ(carousel->allSceneCount(), 7);
  QStringList offered;
  for (const QVariantMap& e : carousel->undownDataArr()) offered << e.value("lightStr").toString();
  EXPECT_EQ(offered, QStringList({"星空", "海岸"}));
  EXPECT_EQ(home->carouselView()->lightCollectionView()->pageCount(), 7);
  EXPECT_EQ(carousel->numberOfPages(), 7);

  // Every picture path the server gave is one the app can fetch from the server as a picture.
  HttpClient client;
  int pictures = 0;
  for (const char* column : {"bg0", "bg1", "bg3", "bg4", "bg8", "bg13", "introduceImgPath"}) {
    const QString path = catalogue.getContent("星空", "lightStr", column);
    SCOPED_TRACE(column);
    const QUrl url = DownLoadSceneMgr::serverPictureUrl(QUrl(ServerConfig::baseURL()), path);
    ASSERT_TRUE(url.isValid()) << path.toStdString();
    QByteArray body;
    bool done = false;
    client.get(url, {}, [&](const QByteArray& b) { body = b, done = true; }, [&](const HttpError&) { done = true; });
    ASSERT_TRUE(waitFor([&] { return done; }));
    EXPECT_FALSE(QImage::fromData(body).isNull());
    ++pictures;
  }
  EXPECT_EQ(pictures, 7);

  // A second home (the next sign-in) asks again; known scenes are not stored twice.
  openHome();
  EXPECT_EQ(catalogue.returnAllCount(), 2);
  EXPECT_EQ(server().requestCount(kScenes), 2);
}

TEST_F(HomePageTest, PicturePathsThatLeaveTheServerAreNotKept) {
  signIn();
  ASSERT_TRUE(server().addScene({{"light_name", "别处"},
                                 {"light_code", "F1"},
                                 {"nav_img_path", "@evil.example/nav.png"},
                                 {"bottom_img_path", "//evil.example/bg1.png"},
                                 {"middle_img", "http://evil.example/bg2.png"},
                                 {"background_img", "/upload/scenes/starry/bg3.png"},
                                 {"left_img1", "https://127.0.0.1/bg4.png"}}));
  HomePageVC* home = openHome();
  ASSERT_TRUE(home);
  DownLoadSceneMgr& catalogue = DownLoadSceneMgr::shareInstance();
  ASSERT_TRUE(catalogue.isExsitInList("别处"));
  // Another host, a host-relative address, another scheme or port: not kept at all.
  for (const char* column : {"bg1", "bg2", "bg4"}) EXPECT_EQ(catalogue.getContent("别处", "lightStr", column), "") << column;
  // What is kept leads to the server itself, "@host" included (a path there, never a login).
  const QUrl base(ServerConfig::baseURL());
  struct Row {
    const char* column;
    const char* path;
  } kept[] = {{"bg0", "/@evil.example/nav.png"}, {"bg3", "/upload/scenes/starry/bg3.png"}};
  for (const Row& r : kept) {
    SCOPED_TRACE(r.column);
    const QUrl url = DownLoadSceneMgr::serverPictureUrl(base, catalogue.getContent("别处", "lightStr", r.column));
    ASSERT_TRUE(url.isValid());
    EXPECT_EQ(url.host(), base.host());
    EXPECT_EQ(url.port(), base.port());
    EXPECT_TRUE(url.userInfo().isEmpty());
    EXPECT_EQ(url.path(), r.path);
  }
}

TEST_F(HomePageTest, AFailedOrRefusedCatalogueLeavesTheLocalPages) {
  signIn();
  struct Row {
    const char* what;
    int status;
    QByteArray body;
  } rows[] = {
      {"server down", 502, "down"},
      {"code 0", 200, R"({"code":0,"login_state":1,"data":[{"light_name":"甲","light_code":"F1"}]})"},
      {"data not an array", 200, R"({"code":1,"login_state":1,"data":{"light_name":"乙"}})"},
      {"records without names", 200, R"({"code":1,"login_state":1,"data":[{"light_code":"F1"},7,{"light_name":"  "},{"light_name":null}]})"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    server().setCannedReply(kScenes, {r.status, "text/html", r.body, 0});
    HomePageVC* home = openHome();
    ASSERT_TRUE(home);
      EXPECT_EQ(home->carousel()->allSceneCount(), 5);
    EXPECT_EQ(DownLoadSceneMgr::shareInstance().returnAllCount(), 0);
  }
}

// --- Link events ------------------------------------------------------------------------------

TEST_F(HomePageTest, AStatusReplyIsStoredAndTheMenuRefreshedLater) {
  openConnectedHome();
  const int before = count("TurnOnInfo");
  // Battery 42, product 1, version 12, mode 3, intensity 70.
  orbix->notify(hex("F2 06 00 2A 01 0C 03 46"));
  advance(orbix->latencyMs());
  ASSERT_EQ(count("TurnOnInfo"), before + 1);
  const qint64 t0 = posted("TurnOnInfo").constLast().atMs;
  const QVariantMap row = registryRow();
  EXPECT_EQ(row.value("isConnect").toString(), "1");
  EXPECT_EQ(row.value("batlevel").toString(), "42");
  EXPECT_EQ(row.value("led_mode").toString(), "3");
  EXPECT_EQ(row.value("led_intensity").toString(), "70");
  EXPECT_EQ(row.value("type_version").toString(), "12");
  EXPECT_TRUE(refreshesSince(t0).isEmpty());
  advance(t0 + HomePageVC::kRefreshAfterStatusMs - 1 - now());
  EXPECT_TRUE(refreshesSince(t0).isEmpty());
  advance(1);
  EXPECT_EQ(refreshesSince(t0), QList<qint64>{t0 + HomePageVC::kRefreshAfterStatusMs});
}

TEST_F(HomePageTest, ADropClearsTheFlagAndRefreshesTheMenuAtOnce) {
  HomePageVC* home = openConnectedHome();
  ASSERT_TRUE(home);
  ASSERT_EQ(registryRow().value("isConnect").toString(), "1");
  // The connected device's row takes "left_ble_unconnect" (the pictures' names are swapped).
  EXPECT_EQ(home->leftView()->row(0)->findChild<QLabel*>("BleConnectImg")->property("picture").toString(),
            "left_ble_unconnect");
  const qint64 t0 = now();
  orbix->drop();
  advance(CBCentralSignleton::kDisconnectNoticeMs);
  ASSERT_EQ(count("didDisconnectedPeripheral"), 1);
  const qint64 notice = posted("didDisconnectedPeripheral").constLast().atMs;
  EXPECT_EQ(registryRow().value("isConnect").toString(), "0");
  EXPECT_EQ(refreshesSince(t0), QList<qint64>{notice});
  // The menu reloaded its row with the new flag.
  EXPECT_EQ(home->leftView()->row(0)->findChild<QLabel*>("BleConnectImg")->property("picture").toString(),
            "left_ble_connect");
}

TEST_F(HomePageTest, WithoutACurrentDeviceEventsChangeNoRowButStillRefresh) {
  signIn();
  openHome();
  AppConfig::shareInstance().setCurrentDeviceSerialNum("");
  FMDBManager::shareInstance().updateConnectTagWith(kSerial, "1");
  const QVariantMap before = registryRow();
  const qint64 t0 = now();
  NotificationCenter::defaultCenter().post("didDisconnectedPeripheral");
  NotificationCenter::defaultCenter().post("TurnOnInfo", QVariantMap{{"batlevel", "9"}, {"led_mode", "2"}});
  advance(2000);
  EXPECT_EQ(registryRow(), before);
  EXPECT_EQ(refreshesSince(t0), QList<qint64>({t0, t0 + HomePageVC::kRefreshAfterStatusMs}));
}

TEST_F(HomePageTest, ALateDropNoticeDoesNotUnmarkADeviceConnectedMeanwhile) {
  openConnectedHome();
  orbix->drop();
  // Connected again before the drop's notice comes (as a device switch from the menu does).
  link->scanBLEDevice(kOrbixId);
  advance(CBCentralSignleton::kDisconnectNoticeMs);
  ASSERT_EQ(count("didDisconnectedPeripheral"), 1);
  ASSERT_TRUE(orbix->isConnected());
  EXPECT_EQ(registryRow().value("isConnect").toString(), "1");
}

TEST_F(HomePageTest, ATimeOutClosesTheMenuAndOpensTheAddDevicePageOnce) {
  signIn();
  HomePageVC* home = openHome();
  ASSERT_TRUE(home);
  home->leftButtonHandle();
  advance(HomePageVC::kMenuSlideMs);
  ASSERT_TRUE(home->isScale());
  link->scanBLEDevice("FFFFFFFFFFFF");  // nothing of that id in range
  advance(CBCentralSignleton::kConnectTimeoutMs);
  ASSERT_EQ(count("connectTimeOut"), 1);
  EXPECT_EQ(stackClassNames(), QStringList({"HomePageVC", "ConnectTesmaVC"}));
  auto* failedPage = qobject_cast<ConnectTesmaVC*>(rootNavigation()->topViewController());
  ASSERT_TRUE(failedPage);
  EXPECT_TRUE(failedPage->isHideBottomViews());  // opened in its connect-failed look
  advance(HomePageVC::kMenuSlideMs);
  EXPECT_FALSE(home->isScale());
  EXPECT_TRUE(coverButtons().isEmpty());
  EXPECT_EQ(home->leftView()->x(), -0.6 * W);

  // Another time-out while the page is up does not stack a second copy.
  link->scanBLEDevice("FFFFFFFFFFFF");
  advance(CBCentralSignleton::kConnectTimeoutMs + HomePageVC::kMenuSlideMs);
  ASSERT_EQ(count("connectTimeOut"), 2);
  EXPECT_EQ(stackClassNames(), QStringList({"HomePageVC", "ConnectTesmaVC"}));
}

// --- Side menu --------------------------------------------------------------------------------

TEST_F(HomePageTest, OneCoverAndOneMenuHoweverFastTheTaps) {
  signIn();
  HomePageVC* home = openHome();
  ASSERT_TRUE(home);
  const double open = 0;
  const double closed = -0.6 * W;
  // Taps at every pace: at once, mid-slide, just after a slide.
  const int gaps[] = {0, 0, 0, 50, 120, 0, 299, 300, 10, 0, 301, 150};
  for (int gap : gaps) {
    home->leftButton()->click();
    EXPECT_LE(coverButtons().size(), 1);
    advance(gap);
    EXPECT_LE(coverButtons().size(), 1);
    EXPECT_EQ(menus().size(), 1);
  }
  advance(1000);
  ASSERT_EQ(menus().size(), 1);
  if (home->isScale()) {
    EXPECT_EQ(home->leftView()->x(), open);
    EXPECT_EQ(coverButtons().size(), 1);
    home->coverButton()->click();
    advance(HomePageVC::kMenuSlideMs);
  }
  EXPECT_FALSE(home->isScale());
  EXPECT_EQ(home->leftView()->x(), closed);
  EXPECT_TRUE(coverButtons().isEmpty());

  // A new home (the next sign-in) brings its own menu; the old one goes with the old screen.
  openHome();
  advance(0);
  EXPECT_EQ(menus().size(), 1);
}

// The side menu is made after the home's first frame, or at once when it is wanted earlier: a tap
// on the menu button in the same turn as the home's loading opens a menu with the devices; a
// home replaced before it was ever painted leaves no menu behind.
TEST_F(HomePageTest, TheMenuIsMadeOnceAfterTheFirstFrameOrWhenWantedBefore) {
  signIn();
  struct Row {
    const char* what;
    bool tapBeforeTheFrame;
    bool replacedBeforeTheFrame;
  } rows[] = {{"left to the frame", false, false}, {"tapped at once", true, false}, {"replaced at once", false, true}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    openHome();
    settle();
    delegate->setUserLoginType(1);  // a new home, built in this turn, not painted yet
    auto* home = qobject_cast<HomePageVC*>(rootNavigation()->rootViewController());
    ASSERT_TRUE(home);
    if (r.tapBeforeTheFrame) {
      home->leftButton()->click();
      ASSERT_TRUE(home->leftView());
      EXPECT_NE(home->leftView()->row(0)->findChild<QLabel*>("BleConnectImg"), nullptr);
    }
    if (r.replacedBeforeTheFrame) delegate->setUserLoginType(1);
    advance(HomePageVC::kMenuSlideMs + Window::kFirstFrameWaitMs);
    ASSERT_EQ(menus().size(), 1);
    auto* shown = qobject_cast<HomePageVC*>(rootNavigation()->rootViewController());
    EXPECT_EQ(menus().first(), shown->leftView());
    EXPECT_EQ(shown->isScale(), r.tapBeforeTheFrame);
    if (shown->isScale()) {
      EXPECT_EQ(shown->leftView()->x(), 0);
      shown->coverButton()->click();
      advance(HomePageVC::kMenuSlideMs);
    }
  }
}

TEST_F(HomePageTest, TheMenuOpensOverTheWindowAndTheCoverClosesIt) {
  signIn();
  HomePageVC* home = openHome();
  ASSERT_TRUE(home);
  home->leftButton()->click();
  advance(HomePageVC::kMenuSlideMs / 2);
  EXPECT_FALSE(home->isScale());  // open only once the slide ends
  advance(HomePageVC::kMenuSlideMs / 2);
  ASSERT_TRUE(home->isScale());
  LeftMenuView* menu = home->leftView();
  EXPECT_EQ(menu->parentWidget(), window());
  EXPECT_EQ(menu->geometry(), QRect(0, 0, int(0.6 * W), Window::kHeight));
  // The menu lies above the screen (bar included) and the cover over the rest.
  for (const QPoint& p : {QPoint(10, 20), QPoint(100, 300), QPoint(200, 650)}) {
    QWidget* hit = window()->childAt(p);
    EXPECT_TRUE(hit == menu || menu->isAncestorOf(hit)) << p.x() << "," << p.y();
  }
  EXPECT_EQ(window()->childAt(QPoint(300, 20)), home->coverButton());
  EXPECT_EQ(window()->childAt(QPoint(300, 400)), home->coverButton());
  QPushButton* cover = home->coverButton();
  ASSERT_TRUE(cover);
  EXPECT_EQ(cover->mapTo(window(), QPoint(0, 0)), QPoint(int(0.6 * W), 0));
  EXPECT_EQ(cover->size(), QSize(Window::kWidth - int(0.6 * W), Window::kHeight));
  EXPECT_EQ(menu->rowTexts(), QStringList({"我的ORBIX (设备1)", "添加新的设备", "管理我的设备", "了解我的光源"}));
  cover->click();
  advance(HomePageVC::kMenuSlideMs);
  EXPECT_FALSE(home->isScale());
  EXPECT_TRUE(coverButtons().isEmpty());
}

// What covers the home takes its keys: with the side menu or the first-run guide over it, the
// carousel's keys turn nothing and light nothing; once the cover is gone they turn it again.
TEST_F(HomePageTest, WhileTheMenuOrTheGuideCoversTheHomeTheCarouselKeysDoNothing) {
  signIn();
  connectTo(orbix);
  QWindow* w = window()->windowHandle();
  enum Cover { Menu, Guide };
  const struct {
    const char* name;
    Cover cover;
    Qt::Key key;
  } cases[] = {
      {"the menu, Right", Menu, Qt::Key_Right},     {"the menu, Left", Menu, Qt::Key_Left},
      {"the menu, Page Down", Menu, Qt::Key_PageDown}, {"the menu, End", Menu, Qt::Key_End},
      {"the guide, Right", Guide, Qt::Key_Right},   {"the guide, Left", Guide, Qt::Key_Left},
      {"the guide, Home", Guide, Qt::Key_Home},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    UserDefaults::standard().setBool(HomePageVC::kGuideFlag, c.cover != Guide);
    HomePageVC* home = openHome();
    ASSERT_TRUE(home);
    advance(5000);
    restOn(home, 1);
    QPointer<HomePageGuideView> guide = home->view()->findChild<HomePageGuideView*>();
    if (c.cover == Menu) {
      Finger::tap(home->leftButton());
      advance(HomePageVC::kMenuSlideMs);
      ASSERT_TRUE(home->isScale());
    } else {
      ASSERT_TRUE(guide);
      advance(HomePageGuideView::kFadeInMs);
    }
    QTest::keyClick(w, c.key);
    advance(1000);
    EXPECT_EQ(home->carouselView()->lightCollectionView()->contentOffset(), W);
    EXPECT_EQ(lightFrames(), QList<QByteArray>{});

    // The cover goes; the keys turn the carousel again.
    if (c.cover == Menu) {
      Finger::tap(home->coverButton());
      advance(HomePageVC::kMenuSlideMs);
      ASSERT_FALSE(home->isScale());
    } else {
      Finger::tap(guide);
      advance(HomePageGuideView::kFadeOutMs);
      ASSERT_TRUE(guide.isNull());
    }
    QTest::keyClick(w, Qt::Key_Right);
    advance(1000);
    expectRestsOnAndLit(home, 2);
  }
}

TEST_F(HomePageTest, AddingADeviceFromTheMenuOpensTheAddDevicePage) {
  signIn();
  HomePageVC* home = openHome();
  ASSERT_TRUE(home);
  home->leftButtonHandle();
  advance(HomePageVC::kMenuSlideMs);
  home->leftView()->row(1)->click();  // "添加新的设备"
  advance(HomePageVC::kMenuSlideMs);
  EXPECT_EQ(stackClassNames(), QStringList({"HomePageVC", "ConnectTesmaVC"}));
  EXPECT_FALSE(home->isScale());
  EXPECT_TRUE(rootNavigation()->transitions().constLast().animated);
}

TEST_F(HomePageTest, SigningOutDisconnectsForgetsTheSecretsAndShowsTheChooser) {
  HomePageVC* home = openConnectedHome();
  ASSERT_TRUE(home);
  ASSERT_EQ(registryRow().value("isConnect").toString(), "1");
  ASSERT_FALSE(AppConfig::shareInstance().password().isEmpty());
  home->leftButtonHandle();
  advance(HomePageVC::kMenuSlideMs);
  home->leftView()->logoutButton()->click();
  advance(0);
  EXPECT_EQ(stackClassNames(), QStringList({"GuideLoginVC"}));
  EXPECT_EQ(AppConfig::shareInstance().getLoginType(), 0);
  EXPECT_TRUE(AppConfig::shareInstance().password().isEmpty());
  EXPECT_TRUE(AppConfig::shareInstance().session().isEmpty());
  EXPECT_FALSE(SecureStore::instance().value("Password").has_value());
  EXPECT_FALSE(SecureStore::instance().value("session").has_value());
  // The account's plain values and the current device stay.
  EXPECT_EQ(AppConfig::shareInstance().mobile(), "13800138000");
  EXPECT_EQ(AppConfig::shareInstance().getCurrentDeviceSerialNum(), kSerial);
  advance(2000);
  EXPECT_FALSE(orbix->isConnected());
  for (const QVariantMap& row : FMDBManager::shareInstance().returnAllDevicesFromFMDB())
    EXPECT_EQ(row.value("isConnect").toString(), "0");
  // Nothing of the home screen stays over the chooser.
  EXPECT_TRUE(menus().isEmpty());
  EXPECT_TRUE(coverButtons().isEmpty());
}

TEST_F(HomePageTest, SigningOutWithoutADeviceLeavesTheRegistryAlone) {
  signIn();
  HomePageVC* home = openHome();
  ASSERT_TRUE(home);
  FMDBManager::shareInstance().updateConnectTagWith(kSerial, "1");
  home->selectLeftMenuType(LeftMenuView::Logout);
  advance(1000);
  EXPECT_EQ(stackClassNames(), QStringList({"GuideLoginVC"}));
  EXPECT_EQ(registryRow().value("isConnect").toString(), "1");
  EXPECT_TRUE(AppConfig::shareInstance().session().isEmpty());
}

// --- Camera, title and guide ------------------------------------------------------------------

TEST_F(HomePageTest, TheCameraButtonFollowsTheCameraPermission) {
  signIn();
  HomePageVC* home = openHome();
  ASSERT_TRUE(home);
  advance(0);
  home->carousel()->restAt(3 * W);  // scene 4
  struct Row {
    CameraPermission::Status status;
    bool opens;
  } rows[] = {
      {CameraPermission::Status::Denied, false},
      {CameraPermission::Status::Restricted, false},
      {CameraPermission::Status::Authorized, true},
      {CameraPermission::Status::NotDetermined, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(int(r.status));
    CameraPermission::setAuthorizationStatus(r.status);
    home->rightButton()->click();
    home->rightButton()->click();  // a quick second tap
    advance(0);
    if (r.opens) {
      EXPECT_EQ(stackClassNames(), QStringList({"HomePageVC", "MyTesmaCameraVC"}));
      auto* camera = qobject_cast<MyTesmaCameraVC*>(topScreen());
      ASSERT_TRUE(camera);
      EXPECT_EQ(camera->currentLight(), 4);
      rootNavigation()->popViewControllerAnimated(false);
      advance(0);
      // Back home, the bar shows the resting scene's picture again, not the camera's.
      EXPECT_EQ(rootNavigation()->navigationBar()->backgroundImage().toImage(),
                BaseViewController::stretchableBarImage(Image::named("scene_4_nav")).toImage());
    } else {
      EXPECT_EQ(stackClassNames(), QStringList({"HomePageVC"}));
      ASSERT_TRUE(alert());
      EXPECT_EQ(alert()->alertTitle(), "提示");
      EXPECT_EQ(alert()->message(), "请在设备的 设置-隐私-相机中允许访问相机。");
      EXPECT_EQ(alert()->buttonTitles(), QStringList({"确定"}));
      alert()->pressButton(0);
      advance(0);
      while (alert()) alert()->pressButton(0);
    }
  }
  CameraPermission::resetAuthorizationStatus();
}

TEST_F(HomePageTest, ADownloadedScenesBarPictureIsStretchedWhole) {
  signIn();
  DownLoadSceneMgr& catalogue = DownLoadSceneMgr::shareInstance();
  ASSERT_TRUE(catalogue.createDownLoadListTable());
  ASSERT_TRUE(catalogue.insertDownLoadList({{"light_name", "晨雾"}, {"light_code", kDownloadedCode}}, "scene_6", "1"));
  // A bar picture with a red rim: kept as 2-point caps it stays thin, stretched whole it widens.
  QImage art(40, 20, QImage::Format_ARGB32);
  art.fill(Qt::red);
  for (int y = 2; y < 18; ++y)
    for (int x = 2; x < 38; ++x) art.setPixel(x, y, qRgb(0, 0, 255));
  const QString file = DownLoadSceneMgr::scenePictureFile(6, 0);
  ASSERT_TRUE(QDir().mkpath(DownLoadSceneMgr::sceneFolderPath(6)));
  ASSERT_TRUE(art.save(file));
  HomePageVC* home = openHome();
  ASSERT_TRUE(home);  // its catalogue exchange is over
  ASSERT_EQ(home->carousel()->defaultSceneCount(), 6);

  home->carousel()->restAt(5 * W);
  advance(0);
  const QImage bar = rootNavigation()->navigationBar()->backgroundImage().toImage();
  EXPECT_EQ(bar, CustomNav::stretchedBar(QPixmap::fromImage(art), {}).toImage());
  EXPECT_NE(bar, BaseViewController::stretchableBarImage(QPixmap::fromImage(art)).toImage());
  // A built-in scene's picture keeps its caps.
  home->carousel()->restAt(1 * W);
  advance(0);
  EXPECT_EQ(rootNavigation()->navigationBar()->backgroundImage().toImage(),
            BaseViewController::stretchableBarImage(Image::named("scene_2_nav")).toImage());
}

TEST_F(HomePageTest, TheTitlePictureFollowsTheCurrentDevicesKind) {
  signIn();
  struct Row {
    QString serial;
    const char* picture;
  } rows[] = {
      {"", "nav_kelvor"},
      {QString(kOrbixId) + "0112", "nav_zerf"},
      {QString(kOrbixId) + "0205", "home_nav_title"},
      {QString(kOrbixId) + "0305", "nav_kelvor"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.picture);
    AppConfig::shareInstance().setCurrentDeviceSerialNum(r.serial);
    HomePageVC* home = openHome();
    ASSERT_TRUE(home);
    EXPECT_EQ(home->titleImage()->property("picture").toString(), r.picture);
    EXPECT_EQ(home->navigationItem()->titleView(), home->titleImage());
  }
}

TEST_F(HomePageTest, TheGuideShowsOnTheFirstAppearanceOnly) {
  UserDefaults::standard().setBool(HomePageVC::kGuideFlag, false);
  signIn();
  HomePageVC* home = openHome();
  ASSERT_TRUE(home);
  advance(0);
  QList<HomePageGuideView*> guides = home->view()->findChildren<HomePageGuideView*>();
  ASSERT_EQ(guides.size(), 1);
  EXPECT_TRUE(UserDefaults::standard().boolForKey(HomePageVC::kGuideFlag));
  QPointer<HomePageGuideView> guide = guides.first();
  const QRect up = guide->upArrowIV()->geometry();
  const QRect down = guide->downArrowIV()->geometry();
  advance(HomePageGuideView::kFadeInMs);
  EXPECT_DOUBLE_EQ(guide->opacity(), 1.0);

  // The arrows move apart and come back to where they started after every cycle, however many.
  advance(HomePageGuideView::kCycleMs / 2 - HomePageGuideView::kFadeInMs);
  EXPECT_EQ(guide->upArrowIV()->geometry(), up.translated(0, -HomePageGuideView::kArrowTravel));
  EXPECT_EQ(guide->downArrowIV()->geometry(), down.translated(0, HomePageGuideView::kArrowTravel));
  advance(HomePageGuideView::kCycleMs * 25 + HomePageGuideView::kCycleMs / 2);
  EXPECT_EQ(guide->upArrowIV()->geometry(), up);
  EXPECT_EQ(guide->downArrowIV()->geometry(), down);
  // The upper arrow's bottom sits at 0.29 of the example picture, the lower's top at 0.395.
  const int eh = guide->exampleIV()->height();
  EXPECT_NEAR(up.y() + up.height(), 0.29 * eh, 1);
  EXPECT_NEAR(down.y(), 0.395 * eh, 1);

  // A tap on the example picture closes it; nothing of it runs on.
  const QPoint inPicture = guide->exampleIV()->geometry().center();
  QMouseEvent press(QEvent::MouseButtonPress, inPicture, guide->mapToGlobal(inPicture), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QApplication::sendEvent(guide->childAt(inPicture) ? guide->childAt(inPicture) : guide.data(), &press);
  EXPECT_FALSE(guide->isRunning());
  advance(HomePageGuideView::kFadeOutMs);
  EXPECT_TRUE(guide.isNull());

  // Coming back to the home screen does not show it again.
  home->carousel()->restAt(0);
  CameraPermission::setAuthorizationStatus(CameraPermission::Status::Authorized);
  home->rightButton()->click();
  advance(0);
  rootNavigation()->popViewControllerAnimated(false);
  advance(0);
  EXPECT_TRUE(home->view()->findChildren<HomePageGuideView*>().isEmpty());
  CameraPermission::resetAuthorizationStatus();
}

TEST_F(HomePageTest, TheGuideWaitsForAHomeTheUserActuallySees) {
  UserDefaults::standard().setBool(HomePageVC::kGuideFlag, false);
  signIn();
  FMDBManager::shareInstance().deleteDeviceFromFMDBViaType("serial", kSerial);
  // No device yet: the add-device page goes straight over the home.
  HomePageVC* home = openHome();
  ASSERT_TRUE(home);
  advance(1000);
  ASSERT_EQ(stackClassNames(), QStringList({"HomePageVC", "ConnectTesmaVC"}));
  EXPECT_TRUE(home->view()->findChildren<HomePageGuideView*>().isEmpty());
  EXPECT_FALSE(UserDefaults::standard().boolForKey(HomePageVC::kGuideFlag));
  rootNavigation()->popViewControllerAnimated(false);
  advance(0);
  EXPECT_EQ(home->view()->findChildren<HomePageGuideView*>().size(), 1);
  EXPECT_TRUE(UserDefaults::standard().boolForKey(HomePageVC::kGuideFlag));
}

TEST_F(HomePageTest, TheSceneListOpensFromTheMenuAndTheDetailLinkFromATipsPanel) {
  signIn();
  HomePageVC* home = openHome();
  ASSERT_TRUE(home);
  home->leftButtonHandle();
  advance(HomePageVC::kMenuSlideMs);
  home->leftView()->row(3)->click();  // "了解我的光源"
  advance(HomePageVC::kMenuSlideMs);
  EXPECT_EQ(stackClassNames(), QStringList({"HomePageVC", "KnowLightVC"}));
  EXPECT_FALSE(home->isScale());
  rootNavigation()->popViewControllerAnimated(false);
  advance(0);

  // The server offers two scenes: pages 5 and 6. Resting on page 6 raises its tips panel.
  ASSERT_EQ(home->carousel()->allSceneCount(), 7);
  home->carouselView()->lightCollectionView()->setContentOffset(6 * W, false);
  home->carousel()->restAt(6 * W);
  auto* cell = qobject_cast<HomeLightTypeCell*>(home->carouselView()->lightCollectionView()->cellForPage(6));
  ASSERT_TRUE(cell);
  ASSERT_TRUE(cell->toast());
  EXPECT_FALSE(qobject_cast<HomeLightTypeCell*>(home->carouselView()->lightCollectionView()->cellForPage(5))->toast());
  advance(2000);  // the panel has risen

  // A finger dragging over the panel pages the carousel all the same.
  HomeScenePager* strip = home->carouselView()->lightCollectionView();
  auto send = [&](QEvent::Type type, int x, Qt::MouseButton button, Qt::MouseButtons buttons) {
    QWidget* target = strip->childAt(QPoint(x, 600));
    const QPoint global = strip->mapToGlobal(QPoint(x, 600));
    QMouseEvent event(type, target->mapFromGlobal(global), global, button, buttons, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
  };
  ASSERT_TRUE(cell->toast()->isAncestorOf(strip->childAt(QPoint(60, 600))) || strip->childAt(QPoint(60, 600)) == cell->toast());
  send(QEvent::MouseButtonPress, 60, Qt::LeftButton, Qt::LeftButton);
  for (int x = 80; x <= 320; x += 20) {
    advance(16);
    send(QEvent::MouseMove, x, Qt::NoButton, Qt::LeftButton);
  }
  send(QEvent::MouseButtonRelease, 320, Qt::LeftButton, Qt::NoButton);
  advance(1000);
  EXPECT_EQ(strip->contentOffset(), 5 * W);
  strip->setContentOffset(6 * W, false);
  home->carousel()->restAt(6 * W);
  ASSERT_TRUE(cell->toast());
  cell->toast()->viewDetail()->click();
  advance(0);
  EXPECT_EQ(stackClassNames(), QStringList({"HomePageVC", "LightDetailVC"}));
  auto* detail = qobject_cast<LightDetailVC*>(topScreen());
  ASSERT_TRUE(detail);
  EXPECT_EQ(detail->indexRow(), 6);
  EXPECT_EQ(detail->lightNameLB()->text(), cell->lightName());
}

// However long a scene's introduction, its tips panel keeps "点击查看详情" on screen, 5 under
// the last line shown (a text too long for the panel is cut with "…"), and a tap on it in the
// window opens the scene's detail page.
TEST_F(HomePageTest, TheTipsPanelKeepsItsDetailLinkOnScreenForAnyIntroduction) {
  const QList<int> lengths = {20, 160, 360, 20000};
  const QString words = QStringLiteral("柔和的冷色光，像躺在草地上看星星。适合夜景和室内弱光自拍。");
  server().clearScenes();
  QStringList names, introductions;
  for (int i = 0; i < lengths.size(); ++i) {
    QVariantMap scene = devserver::SceneCatalogue::defaultScenes().first();
    names << QString("长介绍%1").arg(i);
    introductions << words.repeated(lengths[i] / words.size() + 1).left(lengths[i]);
    scene.insert("light_name", names.last());
    scene.insert("light_summary", introductions.last());
    ASSERT_TRUE(server().addScene(scene));
  }
  signIn();
  HomePageVC* home = openHome();
  ASSERT_TRUE(home);
  HomeScenePager* strip = home->carouselView()->lightCollectionView();
  ASSERT_EQ(home->carousel()->allSceneCount(), HomeCarouselModel::kBuiltInPages + lengths.size());
  const QRect screen(0, 0, Window::kWidth, Window::kHeight);
  ASSERT_EQ(window()->size(), screen.size());

  for (int i = 0; i < lengths.size(); ++i) {
    SCOPED_TRACE(lengths[i]);
    const int page = HomeCarouselModel::kBuiltInPages + i;
    strip->setContentOffset(page * W, false);
    home->carousel()->restAt(page * W);
    auto* cell = qobject_cast<HomeLightTypeCell*>(strip->cellForPage(page));
    ASSERT_TRUE(cell);
    ASSERT_TRUE(cell->toast());
    advance(2000);  // the panel has risen
    LightToast* toast = cell->toast();
    QLabel* message = toast->messageLabel();
    QPushButton* detail = toast->viewDetail();
    const QRect text(message->mapTo(window(), QPoint(0, 0)), message->size());
    const QRect button(detail->mapTo(window(), QPoint(0, 0)), detail->size());
    EXPECT_TRUE(screen.contains(button)) << button.y() << " " << button.bottom();
    EXPECT_EQ(button.top(), text.bottom() + 1 + 5);
    EXPECT_GE(message->height(), message->heightForWidth(message->width()) - 1);
    // The whole introduction, or a beginning of it ended by "…".
    const QString shown = message->text();
    if (shown != introductions[i]) {
      EXPECT_TRUE(shown.endsWith(QStringLiteral("…")));
      EXPECT_TRUE(introductions[i].startsWith(shown.chopped(1)));
      EXPECT_GT(shown.size(), 60);  // the panel is filled, not emptied
    }
    EXPECT_EQ(shown == introductions[i], lengths[i] == 20);

    // Painted: the link's pink text lies in the window, where the button is.
    const QImage painted = window()->grab().toImage();
    int pink = 0;
    for (int y = button.top(); y <= std::min(button.bottom(), painted.height() - 1); ++y)
      for (int x = button.left(); x <= button.right(); ++x) {
        const QColor c = painted.pixelColor(x, y);
        pink += c.red() > 180 && c.green() < 120 && c.blue() > 60 && c.blue() < 170;
      }
    EXPECT_GT(pink, 20);

    // A tap in the window on the link opens the scene's detail page.
    const QPoint at = button.topLeft() + QPoint(40, 7);
    Finger::tap(window(), at);
    advance(0);
    ASSERT_EQ(stackClassNames(), QStringList({"HomePageVC", "LightDetailVC"}));
    auto* page_ = qobject_cast<LightDetailVC*>(topScreen());
    ASSERT_TRUE(page_);
    EXPECT_EQ(page_->indexRow(), page);
    EXPECT_EQ(page_->lightNameLB()->text(), names[i]);
    rootNavigation()->popViewControllerAnimated(false);
    settle();
  }
}

TEST_F(HomePageTest, ADownloadedSceneBecomesTheLastLocalPageAndLightsTheDevice) {
  HomePageVC* home = openConnectedHome();
  ASSERT_TRUE(home);
  ASSERT_EQ(home->carousel()->defaultSceneCount(), 5);
  HomeScenePager* pager = home->carouselView()->lightCollectionView();
  pager->setContentOffset(5 * W, false);
  home->carousel()->restAt(5 * W);
  auto* cell = qobject_cast<HomeLightTypeCell*>(pager->cellForPage(5));
  ASSERT_TRUE(cell);
  const QString name = cell->lightName();
  const QString code = DownLoadSceneMgr::shareInstance().getContent(name, "lightStr", "lightCode");
  ASSERT_FALSE(code.isEmpty());
  cell->downLoadTap();
  ASSERT_TRUE(waitFor([&] {
    advance(0);
    return home->carousel()->defaultSceneCount() == 6;
  }));
  advance(HomeScenePager::kSettleMs + 100);
  EXPECT_EQ(pager->contentOffset(), 5 * W);
  EXPECT_EQ(home->carousel()->allSceneCount(), 7);
  EXPECT_EQ(home->carouselView()->nameLabel()->text(), name);
  EXPECT_EQ(DownLoadSceneMgr::shareInstance().getContent("scene_6", "scenename", "lightStr"), name);
  // The scene's own pictures now fill the layers of its set.
  EXPECT_FALSE(home->carouselView()->layerWithTag(51)->picture().isNull());
  advance(2000);
  bool sent = false;
  for (const auto& f : orbix->receivedLog()) sent = sent || f.bytes == code.toUtf8();
  EXPECT_TRUE(sent);
}

// The carousel rebuilds its pages when a download finishes; a page whose scene is still coming
// in shows it is downloading, not a download button that does nothing.
TEST_F(HomePageTest, APageRebuiltWhileItsSceneDownloadsShowsTheDownload) {
  HomePageVC* home = openConnectedHome();
  ASSERT_TRUE(home);
  ASSERT_EQ(home->carousel()->allSceneCount(), 7);
  // The second scene's last picture comes late: it is held until the page has been looked at
  // (a reply after a fixed real time would come before that on a busy machine).
  QImage art(40, 40, QImage::Format_RGB32);
  art.fill(Qt::darkBlue);
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  art.save(&buffer, "PNG");
  server().setCannedReply("/upload/scenes/coast/bg13.png", {200, "image/png", png, 600000});

  HomeScenePager* pager = home->carouselView()->lightCollectionView();
  auto downloadOn = [&](int page) {
    pager->setContentOffset(page * W, false);
    home->carousel()->restAt(page * W);
    auto* cell = qobject_cast<HomeLightTypeCell*>(pager->cellForPage(page));
    EXPECT_TRUE(cell);
    if (cell) cell->downLoadTap();
    return cell ? cell->lightName() : QString();
  };
  const QString first = downloadOn(5);
  const QString second = downloadOn(6);
  ASSERT_EQ(second, "海岸");
  // The first scene is in: its page turns local and the pages are rebuilt.
  ASSERT_TRUE(waitFor([&] {
    advance(0);
    return home->carousel()->defaultSceneCount() == 6;
  }));
  advance(HomeScenePager::kSettleMs + 100);
  ASSERT_TRUE(ScenePictureDownload::isRunning(second));
  pager->setContentOffset(6 * W, false);
  home->carousel()->restAt(6 * W);
  advance(100);
  auto* cell = qobject_cast<HomeLightTypeCell*>(pager->cellForPage(6));
  ASSERT_TRUE(cell);
  ASSERT_EQ(cell->lightName(), second);
  EXPECT_TRUE(cell->isDownloading());
  EXPECT_FALSE(cell->newAlertIV()->isVisible());
  EXPECT_TRUE(cell->downloadGif()->isVisible());
  // And it hears the end of that download.
  server().releaseDelayedReplies();
  ASSERT_TRUE(waitFor([&] {
    advance(0);
    return home->carousel()->defaultSceneCount() == 7;
  }));
  EXPECT_EQ(DownLoadSceneMgr::shareInstance().getContent(first, "lightStr", "isDownload"), "1");
  EXPECT_EQ(DownLoadSceneMgr::shareInstance().getContent(second, "lightStr", "isDownload"), "1");
}

// A download cut short by the end of the program leaves its working folder; the next start
// clears such folders of the signed-in user, and nothing else.
TEST_F(HomePageTest, TheHomeClearsWorkingFoldersLeftByDownloadsCutShort) {
  signIn();
  const QString user = Helpers::userTableName();
  ASSERT_FALSE(user.isEmpty());
  const QDir documents(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
  auto makeFolder = [&](const QString& path) {
    EXPECT_TRUE(documents.mkpath(path));
    QFile file(documents.filePath(path + "/0.png"));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("png");
  };
  const QString uuid = "download-0f8fad5b-d9cb-469f-a165-70867728950e";
  const QString leftover = user + "/" + uuid;
  const QList<QString> kept = {user + "/scene_6", user + "/download-mine", user + "/download-0F8FAD5B-D9CB",
                               "Tesma_999/" + uuid, "outside"};
  makeFolder(leftover);
  for (const QString& path : kept) makeFolder(path);
  // A link of that form is removed as a link; what it leads to stays.
  const QString link = user + "/download-1b4e28ba-2fa1-41d2-883f-0016d3cca427";
  ASSERT_TRUE(QFile::link(documents.filePath("outside"), documents.filePath(link)));

  ASSERT_TRUE(openHome());
  EXPECT_FALSE(documents.exists(leftover));
  EXPECT_FALSE(QFileInfo(documents.filePath(link)).isSymLink());
  for (const QString& path : kept) EXPECT_TRUE(QFile::exists(documents.filePath(path + "/0.png"))) << path.toStdString();
}
