#include "scenes/HomePageVC.h"

#include "accounts/ResetPasswordVC.h"
#include "app/AppConfig.h"
#include "app/RootScreens.h"
#include "app/NetworkManager.h"
#include "app/ServerConfig.h"
#include "common/BaseViewController.h"
#include "common/CustomNav.h"
#include "common/Helpers.h"
#include "device/CBCentralSignleton.h"
#include "device/ConnectTesmaVC.h"
#include "device/DeviceBook.h"
#include "device/FMDBManager.h"
#include "device/ManageDeviceVC.h"
#include "media/MyTesmaCameraVC.h"
#include "platform/ble/Peripheral.h"
#include "platform/camera/CameraPermission.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Image.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Window.h"
#include "scenes/DownLoadSceneMgr.h"
#include "scenes/HomeCarouselModel.h"
#include "scenes/HomeCarouselView.h"
#include "scenes/HomeLightTypeCell.h"
#include "scenes/HomePageGuideView.h"
#include "scenes/HomeScenePager.h"
#include "scenes/KnowLightVC.h"
#include "scenes/LightDetailVC.h"
#include "scenes/LeftMenuView.h"
#include "scenes/SceneManager.h"
#include "scenes/SceneMotion.h"
#include "scenes/ScenePictureDownload.h"
#include "scenes/ScenePicture.h"

#include <QEvent>
#include <QLabel>
#include <QPushButton>

#include <algorithm>
#include <cmath>

using namespace platform;

namespace {
constexpr int kW = Window::kWidth;
constexpr int kH = Window::kHeight;
constexpr int kFrameMs = 16;

double menuWidth() { return HomePageVC::kMenuWidthRatio * kW; }

// A bar button with the pointing cursor.
QPushButton* barButton(const char* objectName, const char* picture, int side) {
  QPushButton* b = CustomNav::iconButton(picture, side);
  b->setObjectName(objectName);
  b->setCursor(Qt::PointingHandCursor);
  return b;
}
}  // namespace

HomePageVC::HomePageVC(QObject* parent) : ViewController(parent) {}

HomePageVC::~HomePageVC() {
  NotificationCenter::defaultCenter().removeObserver(this);
  Scheduler::instance().cancel(m_menuAnimation);
  Scheduler::instance().cancel(m_menuAnimationEnd);
  // The menu and the cover button live outside the screen's view; they go with the screen,
  // so no earlier home's menu lingers over whatever replaced it.
  delete m_coverButton.data();
  delete m_leftView.data();
}

void HomePageVC::prefetchFirstScreen() {
  Image::prefetchScreenSized({"home_bgView"}, QSize(kW, kH), false);
  QStringList layers;
  for (int k = 1; k <= HomeCarouselModel::kBuiltInLayers; ++k) layers << HomeCarouselModel::builtInLayerPicture(0, k).resource;
  Image::prefetchScreenSized(layers, QSize(kW, kH), true);
}

int HomePageVC::currentlightMode() const { return m_carousel ? m_carousel->currentlightMode() : 1; }

// --- Loading ----------------------------------------------------------------------------------

void HomePageVC::viewDidLoad() {
  ViewController::viewDidLoad();
  view()->setObjectName("HomePageVC");
  view()->resize(kW, kH);  // full screen, under the bar
  CustomNav::setBarBackground(this, BaseViewController::stretchableBarImage(Image::named("home_nav_bg")));

  DownLoadSceneMgr& catalogue = DownLoadSceneMgr::shareInstance();
  m_carousel = new HomeCarouselModel(SceneManager::shareInstance(), catalogue, kW, kH, this);
  catalogue.createDownLoadListTable();
  // Working folders of downloads the end of the program cut short.
  ScenePictureDownload::removeLeftovers();
  m_carousel->loadSceneCounts();
  getServeLightDataWith(kDeviceType, kDeviceVersion);
  setUpUI();
  addNotificationForBevice();
}

void HomePageVC::setUpUI() {
  QWidget* home = view();

  m_bgView = new QLabel(home);
  m_bgView->setObjectName("bgView");
  m_bgView->setGeometry(0, 0, kW, kH);
  m_bgView->setScaledContents(true);
  m_bgView->setPixmap(Image::screenSized("home_bgView", QSize(kW, kH)));

  m_rightButton = barButton("rightButton", "home_camera", 26);
  connect(m_rightButton, &QPushButton::clicked, this, [this] { rightButtonHandle(); });
  navigationItem()->setRightBarButtonItem(BarButtonItem::withView(m_rightButton));

  m_leftButton = barButton("leftButton", "home_left_btn", 24);
  connect(m_leftButton, &QPushButton::clicked, this, [this] { leftButtonHandle(); });
  navigationItem()->setLeftBarButtonItem(BarButtonItem::withView(m_leftButton));

  setUpTitleImage();

  // The carousel: both picture sets, the paging strip above them and the texts on top.
  m_carouselView = new HomeCarouselView(m_carousel, home);
  m_carouselView->setGeometry(0, 0, kW, kH);
  auto& link = CBCentralSignleton::shareCentralManagerSignleton();
  connect(m_carousel, &HomeCarouselModel::sceneLightChange, this,
          [&link](int mode, int intensity) { link.sendChangeLightCommand(mode, intensity); });
  connect(m_carousel, &HomeCarouselModel::sceneLightCode, this,
          [&link](const QString& code) { link.sendCommandDataWithString(code); });
  connect(m_carousel, &HomeCarouselModel::navigationPictureChanged, this, [this] { showNavigationPicture(); });
  // Pages of scenes not downloaded yet are download cells, told their scene by the catalogue.
  m_carouselView->lightCollectionView()->setCellFactory([this](int page, QWidget* parent) -> QWidget* {
    const int entry = page - m_carousel->defaultSceneCount();
    if (entry < 0 || entry >= m_carousel->undownloadedCount()) return nullptr;
    const QVariantMap scene = m_carousel->undownloadedEntry(entry);
    auto* cell = new HomeLightTypeCell(parent);
    cell->setDelegate(this);
    cell->setIndexRow(page);
    cell->setLightName(scene.value("lightStr").toString());
    cell->setLightTips(scene.value("introduceStr").toString());
    return cell;
  });
  // A download cell coming on screen again starts without a tips panel.
  connect(m_carouselView->lightCollectionView(), &HomeScenePager::cellWillDisplay, this, [](int, QWidget* cell) {
    if (auto* download = qobject_cast<HomeLightTypeCell*>(cell)) download->clearExistToastView();
  });
  m_carouselView->lightCollectionView()->installEventFilter(this);

  // The side menu (its rows read the device registry) waits until the home is on screen.
  m_leftViewDue = true;
  if (Window* key = Window::keyWindow()) {
    key->afterFirstFrame([this] { leftView(); }, this);
  } else {
    leftView();
  }

  // Once the screen is built, a home opened for a signed-in user lights the device with scene 1.
  Scheduler::instance().post([this] {
    if (!m_isHomeFromAddNewDevice) return;
    m_carousel->changedMirrorSceneWiaLedLightMode(0);
    m_carousel->changedLabelsWithScene(0, 1);
  }, this);
}

void HomePageVC::setUpTitleImage() {
  const QString serial = AppConfig::shareInstance().getCurrentDeviceSerialNum();
  QString picture = "nav_kelvor";
  if (!serial.isEmpty()) {
    const ProductKind kind = Helpers::analyzedSerailReturnProduct(serial);
    if (kind == product::kMirror) picture = "home_nav_title";
    if (kind == product::kSelfieLight) picture = "nav_zerf";
  }
  m_titleImage = CustomNav::setTitlePicture(this, picture, QSize(100, 20));
  m_titleImage->setObjectName("titleImage");
  m_titleImage->setProperty("picture", picture);
}

LeftMenuView* HomePageVC::leftView() {
  if (!m_leftViewDue) return m_leftView;
  m_leftViewDue = false;
  m_leftView = new LeftMenuView(QRect(int(std::lround(-menuWidth())), 0, int(std::lround(menuWidth())), kH), menuHost());
  connect(m_leftView, &LeftMenuView::selectLeftMenuType, this, &HomePageVC::selectLeftMenuType);
  connect(m_leftView, &LeftMenuView::selectDeviceType, this, &HomePageVC::selectDeviceType);
  m_leftView->show();
  return m_leftView;
}

QWidget* HomePageVC::menuHost() const {
  // The menu slides over the whole window, bar included.
  if (Window* key = Window::keyWindow()) return key;
  return const_cast<HomePageVC*>(this)->view();
}

void HomePageVC::viewWillAppear(bool animated) {
  ViewController::viewWillAppear(animated);
  showNavigationPicture();
}

void HomePageVC::showNavigationPicture() {
  NavigationController* nav = navigationController();
  // The bar is shared by the whole stack: only the screen on top sets its picture.
  if (!nav || !m_carousel || nav->topViewController() != this) return;
  const HomeCarouselModel::Picture& picture = m_carousel->currentNavBg();
  if (picture.isNull()) return;
  const QPixmap art = ScenePicture::pixmap(picture);
  if (art.isNull()) return;
  // Built-in pictures keep 2-point caps; a downloaded scene's is stretched whole.
  CustomNav::setBarBackground(this, picture.stretchable ? BaseViewController::stretchableBarImage(art)
                                                        : CustomNav::stretchedBar(art, {}));
}

void HomePageVC::viewDidAppear(bool animated) {
  ViewController::viewDidAppear(animated);
  // The arrow keys turn the carousel.
  if (m_carouselView) m_carouselView->lightCollectionView()->setFocus();
  // Looked at once the current event is over: a page pushed over the home in the same step
  // (the add-device page of a user without devices) means the home was never really seen.
  Scheduler::instance().post([this] { showGuideOnFirstLaunch(); }, this);
}

void HomePageVC::showGuideOnFirstLaunch() {
  if (!isVisible()) return;
  if (NavigationController* nav = navigationController(); nav && nav->topViewController() != this) return;
  auto& defaults = UserDefaults::standard();
  if (defaults.boolForKey(kGuideFlag)) return;
  defaults.setBool(kGuideFlag, true);
  defaults.synchronize();
  m_guide = new HomePageGuideView(view()->rect());
  m_guide->showInView(view());
}

bool HomePageVC::isCovered() const {
  return m_menuState != MenuState::Closed || (m_guide && m_guide->isVisible());
}

bool HomePageVC::eventFilter(QObject* watched, QEvent* event) {
  // The strip keeps the keyboard under a cover, unseen: what it turned would change the light.
  if (event->type() == QEvent::KeyPress && m_carouselView && watched == m_carouselView->lightCollectionView() &&
      isCovered())
    return true;
  return ViewController::eventFilter(watched, event);
}

// --- Catalogue --------------------------------------------------------------------------------

void HomePageVC::getServeLightDataWith(const QString& deviceType, const QString& andVersion) {
  NetworkManager::shareInstance().postURL(
      "/app/mirror/ios_light", {{"device_type", deviceType}, {"device_version", andVersion}},
      [this](const QVariantMap& reply) {
        // A catalogue of thousands of scenes is stored away from the screen's thread; the
        // carousel then reads only the entries of the pages it shows.
        DownLoadSceneMgr::shareInstance().storeCatalogueReplyInBackground(
            reply, QUrl(ServerConfig::baseURL()), this,
            [this](std::optional<int> inserted, const QList<qint64>& undownloaded) {
              if (inserted) m_carousel->applyCatalogueIds(undownloaded);
            });
      },
      [](const HttpError&) { qCWarning(lcNet).noquote() << "NewScene 网络错误"; }, this);
}

// --- Side menu --------------------------------------------------------------------------------

void HomePageVC::leftButtonHandle() {
  if (m_menuState == MenuState::Open || m_menuState == MenuState::Opening) {
    coverClick();
    return;
  }
  if (!leftView()) return;
  initCoverButton();
  m_leftView->refreshDevices();
  m_leftView->raise();
  m_menuState = MenuState::Opening;
  slideMenu(0, [this] {
    m_isScale = true;
    m_menuState = MenuState::Open;
  });
}

void HomePageVC::initCoverButton() {
  // One cover at a time: a menu reopened before it finished closing keeps its cover.
  if (m_coverButton) return;
  QWidget* host = navigationController() ? navigationController()->view() : menuHost();
  auto* cover = new QPushButton(host);
  cover->setObjectName("coverButton");
  cover->setFlat(true);
  cover->setFocusPolicy(Qt::NoFocus);
  cover->setStyleSheet("QPushButton { border: none; background: transparent; }");
  cover->setGeometry(int(std::lround(menuWidth())), 0, kW - int(std::lround(menuWidth())), kH);
  connect(cover, &QPushButton::clicked, this, [this] { coverClick(); });
  cover->show();
  cover->raise();
  m_coverButton = cover;
}

void HomePageVC::coverClick() {
  m_menuState = MenuState::Closing;
  slideMenu(-menuWidth(), [this] {
    if (m_coverButton) {
      m_coverButton->hide();
      m_coverButton->deleteLater();
    }
    m_coverButton = nullptr;
    m_isScale = false;
    m_menuState = MenuState::Closed;
  });
}

void HomePageVC::slideMenu(double toX, std::function<void()> done) {
  auto& scheduler = Scheduler::instance();
  // A new slide takes over from wherever the running one got to.
  scheduler.cancel(m_menuAnimation);
  scheduler.cancel(m_menuAnimationEnd);
  const double from = m_leftView ? m_leftView->x() : toX;
  const qint64 start = scheduler.nowMs();
  auto placeAt = [this, from, toX](double t) {
    if (m_leftView) m_leftView->move(int(std::lround(from + (toX - from) * SceneMotion::easeInOut(t))), 0);
  };
  m_menuAnimation = scheduler.every(kFrameMs, [placeAt, start] {
    placeAt(std::min(1.0, (Scheduler::instance().nowMs() - start) / double(kMenuSlideMs)));
  }, this);
  // The slide ends exactly on time, whatever the frame rate.
  m_menuAnimationEnd = scheduler.after(kMenuSlideMs, [this, placeAt, done = std::move(done)] {
    Scheduler::instance().cancel(m_menuAnimation);
    m_menuAnimation = m_menuAnimationEnd = 0;
    placeAt(1);
    done();
  }, this);
}

void HomePageVC::selectLeftMenuType(int type) {
  coverClick();
  NavigationController* nav = navigationController();
  switch (type) {
    case LeftMenuView::Logout:
      signOut();
      break;
    case LeftMenuView::AddDevice:
      if (nav) nav->pushViewController(new ConnectTesmaVC, true);
      break;
    case LeftMenuView::ManageDevices:
      if (nav) nav->pushViewController(new ManageDeviceVC, true);
      break;
    case LeftMenuView::KnowLight:
      if (nav) nav->pushViewController(new KnowLightVC, true);
      break;
    case LeftMenuView::ManagePassword:
      if (nav) nav->pushViewController(new ResetPasswordVC, true);
      break;
    default:
      break;
  }
}

void HomePageVC::viewLightIntroduceDetail(int page, const QString& name) {
  NavigationController* nav = navigationController();
  if (!nav) return;
  auto* detail = new LightDetailVC;
  detail->setIndexRow(page);
  detail->setUnloadLightName(name);
  nav->pushViewController(detail, true);
}

void HomePageVC::finishDownloadNewSceneReturn(int row, const QString& name) {
  Q_UNUSED(row);
  Q_UNUSED(name);
  m_carousel->finishDownloadNewScene();
}

void HomePageVC::selectDeviceType(int type, int andIndex) {
  Q_UNUSED(type);
  Q_UNUSED(andIndex);
}

void HomePageVC::signOut() {
  AppConfig& config = AppConfig::shareInstance();
  config.setLoginType(0);
  // Nothing that could sign the account in again stays behind.
  config.clearSecrets();
  if (RootScreens* roots = RootScreens::current()) {
    roots->showChooser();
  } else {
    qCWarning(lcApp) << "sign-out with nobody to show the sign-in chooser";
  }
  DeviceBook::disconnectAndClearFlags();
}

// --- Camera -----------------------------------------------------------------------------------

void HomePageVC::rightButtonHandle() {
  switch (CameraPermission::authorizationStatus()) {
    case CameraPermission::Status::Restricted:
    case CameraPermission::Status::Denied:
      AlertController::show("提示", "请在设备的 设置-隐私-相机中允许访问相机。", {"确定"});
      break;
    case CameraPermission::Status::Authorized:
      pushCamera();
      break;
    case CameraPermission::Status::NotDetermined:
      CameraPermission::requestAccess(
          [this](bool granted) {
            if (granted) {
              pushCamera();
            } else {
              qCInfo(lcMedia).noquote() << QString("Not granted access to %1").arg("vide");
            }
          },
          this);
      break;
  }
}

void HomePageVC::pushCamera() {
  NavigationController* nav = navigationController();
  if (!nav) return;
  // Two quick taps open one camera.
  if (qobject_cast<MyTesmaCameraVC*>(nav->topViewController())) return;
  auto* camera = new MyTesmaCameraVC;
  camera->setCurrentLight(currentlightMode());
  nav->pushViewController(camera, true);
}

// --- Link events ------------------------------------------------------------------------------

void HomePageVC::addNotificationForBevice() {
  auto& center = NotificationCenter::defaultCenter();
  center.addObserver(this, "didDisconnectedPeripheral", [this](const QVariant&) { didDisconnectPeripheral(); });
  center.addObserver(this, "TurnOnInfo", [this](const QVariant& info) { turnOnInfo(info); });
  center.addObserver(this, "connectTimeOut", [this](const QVariant&) { homePageTimeout(); });
}

void HomePageVC::didDisconnectPeripheral() { DeviceBook::currentDeviceDropped(); }

void HomePageVC::turnOnInfo(const QVariant& info) {
  DeviceBook::storeCurrentStatus(info.toMap());
  Scheduler::instance().after(kRefreshAfterStatusMs,
                              [] { NotificationCenter::defaultCenter().post("refreshLeftMenu"); }, this);
}

void HomePageVC::homePageTimeout() {
  coverClick();
  NavigationController* nav = navigationController();
  if (!nav) return;
  // On the device page the time-out is its cards' reconnection's: the card ends its spinner,
  // and an add-device page over it would only drop the link and hide the cards.
  if (qobject_cast<ManageDeviceVC*>(nav->topViewController())) return;
  // The add-device page already in the stack (its own flow, or the one opened at sign-in)
  // is where the user is headed; a second copy would only have to be backed out of.
  for (ViewController* vc : nav->viewControllers())
    if (qobject_cast<ConnectTesmaVC*>(vc)) return;
  auto* failed = new ConnectTesmaVC;
  failed->setIsHideBottomViews(true);
  nav->pushViewController(failed, true);
}
