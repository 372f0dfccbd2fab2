#pragma once

#include "platform/foundation/Scheduler.h"
#include "platform/ui/ViewController.h"
#include "scenes/LeftMenuView.h"

#include <QPointer>
#include <QPushButton>
#include <QString>
#include <QVariant>

class HomeCarouselModel;
class HomeCarouselView;
class HomePageGuideView;
class QLabel;

// The signed-in root screen: the scene carousel that drives the light, with the side-menu
// button, the title picture and the camera button in the bar, the side menu slid in from the
// left edge, and the reactions to the link's events (registry flags, status records, the
// side menu's refresh, the add-device page after a connect time-out).
class HomePageVC : public platform::ViewController {
  Q_OBJECT
public:
  static constexpr double kMenuWidthRatio = 0.6;
  static constexpr int kMenuSlideMs = 300;
  static constexpr int kRefreshAfterStatusMs = 1200;
  static constexpr const char* kGuideFlag = "firstLaunchHomePageGuideView";
  // What the screen asks the catalogue for.
  static constexpr const char* kDeviceType = "C";
  static constexpr const char* kDeviceVersion = "05";

  enum class MenuState { Closed, Opening, Open, Closing };

  explicit HomePageVC(QObject* parent = nullptr);

  // Has the pictures of the home's first screen (its backdrop and scene 1's layers) read ahead,
  // for a launch that is going to show the home.
  static void prefetchFirstScreen();
  ~HomePageVC() override;

  // Set by every creator right after creation: the screen then sends scene 1 once it is built.
  void setIsHomeFromAddNewDevice(bool v) { m_isHomeFromAddNewDevice = v; }
  bool isHomeFromAddNewDevice() const { return m_isHomeFromAddNewDevice; }

  // Views (each made with the screen's view).
  QLabel* bgView() const { return m_bgView; }
  QPushButton* leftButton() const { return m_leftButton; }
  QPushButton* rightButton() const { return m_rightButton; }
  QLabel* titleImage() const { return m_titleImage; }
  // The side menu is off screen until opened: it is made once the home has been painted, or
  // here when it is asked for before that.
  LeftMenuView* leftView();
  QPushButton* coverButton() const { return m_coverButton; }
  HomeCarouselView* carouselView() const { return m_carouselView; }
  HomeCarouselModel* carousel() const { return m_carousel; }

  // Light mode of the last built-in scene sent (1 at load); the camera takes it.
  int currentlightMode() const;
  bool isScale() const { return m_isScale; }
  MenuState menuState() const { return m_menuState; }

  // Asks the server for the downloadable scenes of this device kind; the reply fills the
  // catalogue and the carousel's not-downloaded pages.
  void getServeLightDataWith(const QString& deviceType, const QString& andVersion);

  // Side menu: the menu button opens it, or closes it when it is open or opening; the cover
  // button and the menu's choices close it.
  void leftButtonHandle();
  void coverClick();
  void selectLeftMenuType(int type);
  void selectDeviceType(int type, int andIndex);

public slots:
  // The download cells' messages: the tips panel's detail link, and a scene's pictures stored.
  void viewLightIntroduceDetail(int page, const QString& name);
  void finishDownloadNewSceneReturn(int row, const QString& name);

public:
  // Camera button.
  void rightButtonHandle();

  // Link events.
  void didDisconnectPeripheral();
  void turnOnInfo(const QVariant& info);
  void homePageTimeout();

protected:
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  // While the side menu or the guide covers the home, the carousel takes no keys.
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void setUpUI();
  void addNotificationForBevice();
  void setUpTitleImage();
  void initCoverButton();
  void slideMenu(double toX, std::function<void()> done);
  void showNavigationPicture();
  void showGuideOnFirstLaunch();
  void pushCamera();
  void signOut();
  QWidget* menuHost() const;
  bool isCovered() const;

  bool m_isHomeFromAddNewDevice = false;
  QLabel* m_bgView = nullptr;
  QPushButton* m_leftButton = nullptr;
  QPushButton* m_rightButton = nullptr;
  QLabel* m_titleImage = nullptr;
  QPointer<LeftMenuView> m_leftView;
  bool m_leftViewDue = false;  // built with the screen, not made yet
  QPointer<QPushButton> m_coverButton;
  HomeCarouselModel* m_carousel = nullptr;
  HomeCarouselView* m_carouselView = nullptr;
  bool m_isScale = false;
  QPointer<HomePageGuideView> m_guide;
  MenuState m_menuState = MenuState::Closed;
  platform::Scheduler::TimerId m_menuAnimation = 0;
  platform::Scheduler::TimerId m_menuAnimationEnd = 0;
};
