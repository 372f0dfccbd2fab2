/*
 * Builds the device page: a horizontal pager with one card per stored device, plus two arrow
 * labels, and a 1-based position m_currentIndex out of m_allIndex devices. getDevicePlistArray
 * re-reads the registry, rebuilds the cards and re-aims the index, arrows and pager. Every move
 * (arrow tap, finger drag, wheel settle) ends in analyzedCurrentIndex, which hides the arrows at
 * the ends or, with no device, alerts and pops the page once. Card requests arrive through the
 * delegate methods, and the "didConnectedPeripheral" notification marks the current device through
 * DeviceBook.
 */
#include "device/ManageDeviceVC.h"

#include "app/AppConfig.h"
#include "device/CBCentralSignleton.h"
#include "device/DeviceBook.h"
#include "device/FMDBManager.h"
#include "device/WifiConnectVC.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Image.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"

#include <QMouseEvent>
#include <QScrollBar>

using namespace platform;

namespace {
constexpr int kBarHeight = 44;
constexpr int kArrowY = 174;
constexpr int kArrowSide = 24;
}  // namespace

ManageDeviceVC::ManageDeviceVC(QObject* parent) : BaseViewController(parent) {}

// The observer's lambda captures this, so it is removed before the page goes away.
ManageDeviceVC::~ManageDeviceVC() { NotificationCenter::defaultCenter().removeObserver(this); }

void ManageDeviceVC::viewDidLoad() {
  BaseViewController::viewDidLoad();
  setTitleImage("nav_kelvor");
  // Before any card exists, so the flag is set before the cards ask for a refresh.
  NotificationCenter::defaultCenter().addObserver(this, "didConnectedPeripheral",
                                                  [this](const QVariant&) { autoConnectNextDevice(); });
  // The pager must exist before the load, as reloadCards does nothing without it, and the arrows
  // must exist before analyzedCurrentIndex hides or shows them.
  makePager();
  m_leftArrowIV = makeArrow("leftArrowIV", 16, "left_arrow");
  m_rightArrowIV = makeArrow("rightArrowIV", Window::kWidth - 40, "right_arrow");
  getDevicePlistArray();
  // Runs after the load because it searches m_devicesArr for the serial saved as current.
  scrollToCurrentDevice();
}

void ManageDeviceVC::makePager() {
  const int W = Window::kWidth, H = Window::kHeight;
  m_deviceCollection = new PagingScrollView(view());
  m_deviceCollection->setObjectName("deviceCollection");
  // The pager fills the window below the bar, and each card is given the pager's size.
  m_deviceCollection->setGeometry(0, kBarHeight, W, H - kBarHeight);
  m_deviceCollection->setStyleSheet("QScrollArea { background: transparent; }");
  m_deviceCollection->viewport()->setAutoFillBackground(false);
  m_pages = new QWidget;
  m_pages->setAttribute(Qt::WA_TranslucentBackground);
  m_deviceCollection->setWidget(m_pages);
  // Finger paging: presses anywhere on a card reach the pager's viewport unless a row took them.
  m_deviceCollection->viewport()->installEventFilter(this);
  // The wheel and a touchpad settle on a whole card; the card in view is then the current one.
  connect(m_deviceCollection, &PagingScrollView::didEndDecelerating, this, [this] { scrollViewDidEndDecelerating(); });
  m_deviceCollection->show();
}

QLabel* ManageDeviceVC::makeArrow(const char* name, int x, const char* picture) {
  auto* arrow = new QLabel(view());
  arrow->setObjectName(name);
  arrow->setGeometry(x, kArrowY, kArrowSide, kArrowSide);
  arrow->setScaledContents(true);
  arrow->setPixmap(Image::named(picture));
  // Arrow taps reach eventFilter, which acts on the release.
  arrow->installEventFilter(this);
  // Raised because the pager is an earlier sibling that covers the same area.
  arrow->raise();
  arrow->show();
  return arrow;
}

bool ManageDeviceVC::dragPager(QEvent* event) {
  // Only press, move and release events reach here, because eventFilter passes nothing else, so
  // the event is a QMouseEvent.
  const auto* mouse = static_cast<QMouseEvent*>(event);
  QScrollBar* bar = m_deviceCollection->horizontalScrollBar();
  // The global x measures the finger's travel in screen pixels.
  const int x = int(mouse->globalPosition().x());
  switch (event->type()) {
    case QEvent::MouseButtonPress:
      // A finger catching a card that settles takes it from the card it was heading for.
      m_deviceCollection->finishSettling();
      m_dragging = true;
      m_dragStartX = x;
      m_dragStartOffset = bar->value();
      // Returning false lets the press go on to the viewport and the cards, so rows still get
      // their taps.
      return false;
    case QEvent::MouseMove:
      // Moving the finger left raises the offset: a start offset of 0 and a move of -100 give a
      // value of 100.
      if (m_dragging) bar->setValue(m_dragStartOffset - (x - m_dragStartX));
      return false;
    case QEvent::MouseButtonRelease: {
      if (!m_dragging) return false;
      m_dragging = false;
      const int moved = x - m_dragStartX;
      // A fifth of a card is enough to turn the page; less springs back.
      const int W = m_deviceCollection->width();
      // The start card is counted from the start offset. With a width of 400 and a start offset of
      // 800 that is card 3; a move of -90 (at most -80) gives 4, a move of +50 stays on 3, and the
      // result is kept within 1 and the device count.
      qint64 target = m_dragStartOffset / qMax(1, W) + 1;
      if (moved <= -W / 5) ++target;
      if (moved >= W / 5) --target;
      target = qBound<qint64>(1, target, qMax<qint64>(1, m_allIndex));
      scrollToCard(target);
      // The current index and the arrows are taken again from the pager's position.
      scrollViewDidEndDecelerating();
      return false;
    }
    default:
      return false;
  }
}

bool ManageDeviceVC::eventFilter(QObject* watched, QEvent* event) {
  // Mouse events only: the others include those sent while the views are torn down.
  const QEvent::Type type = event->type();
  if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease)
    return BaseViewController::eventFilter(watched, event);
  // m_deviceCollection is a QPointer and can be null once torn down; viewport events all go to the
  // drag logic.
  if (m_deviceCollection && watched == m_deviceCollection->viewport()) return dragPager(event);
  if (type == QEvent::MouseButtonRelease) {
    if (watched == m_leftArrowIV) {
      leftNextTap();
      // Returning true consumes the release so it goes no further.
      return true;
    }
    if (watched == m_rightArrowIV) {
      rightNextTap();
      return true;
    }
  }
  return BaseViewController::eventFilter(watched, event);
}

// --- records and cards -------------------------------------------------------------------------

void ManageDeviceVC::readDevices() {
  m_devicesArr = FMDBManager::shareInstance().returnAllDevicesFromFMDB();
  // m_allIndex is the row count, 0 when the registry returns nothing (for example with no
  // signed-in user).
  m_allIndex = m_devicesArr.size();
}

void ManageDeviceVC::getDevicePlistArray() {
  // The card shown stays in view where it still exists, so index, arrows and card agree.
  const qint64 shown = m_currentIndex;
  readDevices();
  // Showing card 3 when only 2 devices remain gives 2; with 0 devices the index becomes 1 and
  // analyzedCurrentIndex takes the empty path.
  m_currentIndex = qBound<qint64>(1, shown, qMax<qint64>(1, m_allIndex));
  CBCentralSignleton::shareCentralManagerSignleton().stopScan();
  // The scan is stopped: no reconnection of a card is waiting for it any longer.
  for (DevicesCollectionCell* card : std::as_const(m_cards)) card->endReconnection();
  reloadCards();
  analyzedCurrentIndex(m_currentIndex, m_allIndex);
  // With no device there is no card to scroll to.
  if (m_allIndex > 0) scrollToCard(m_currentIndex);
}

void ManageDeviceVC::reloadCards() {
  if (!m_deviceCollection) return;
  const QSize cardSize = m_deviceCollection->size();
  // Cards are kept by position, as a collection view reuses its cells.
  while (m_cards.size() > m_devicesArr.size()) {
    // Later: the card going may be the one whose delete brought us here.
    DevicesCollectionCell* gone = m_cards.takeLast();
    // With the delegate cleared, a card that is going can no longer call back into this page.
    gone->setDelegate(nullptr);
    gone->endReconnection();
    gone->hide();
    gone->deleteLater();
  }
  while (m_cards.size() < m_devicesArr.size()) {
    auto* card = new DevicesCollectionCell(cardSize, m_pages);
    // Card n sits at n times the card width, so page n is index n+1 in the 1-based numbering used
    // here.
    card->move(int(m_cards.size()) * cardSize.width(), 0);
    card->show();
    m_cards.append(card);
  }
  for (int i = 0; i < m_cards.size(); ++i) {
    m_cards[i]->setIndexRow(i);
    m_cards[i]->setDelegate(this);
    // Reused cards are refilled as well, so each position shows the registry row at the same
    // place.
    m_cards[i]->setDevicesWithDict(m_devicesArr[i]);
  }
  m_deviceCollection->setPageCount(int(m_cards.size()));
}

void ManageDeviceVC::scrollToCurrentDevice() {
  // When no stored serial matches, nothing is posted and the current index stays as the load left
  // it.
  const QString current = AppConfig::shareInstance().getCurrentDeviceSerialNum();
  for (int i = 0; i < m_devicesArr.size(); ++i) {
    if (m_devicesArr[i].value("serial").toString() != current) continue;
    // After the current event, as the pager is laid out.
    Scheduler::instance().post([this, i] {
      // The list may have shrunk before the posted task runs.
      if (i >= m_devicesArr.size()) return;
      m_currentIndex = i + 1;
      analyzedCurrentIndex(m_currentIndex, m_allIndex);
      scrollToCard(m_currentIndex);
    }, this);
    return;
  }
}

void ManageDeviceVC::scrollToCard(qint64 index) {
  // The 1-based index becomes the 0-based page.
  if (m_deviceCollection) m_deviceCollection->setPage(int(index - 1));
}

// --- arrows ------------------------------------------------------------------------------------

void ManageDeviceVC::analyzedCurrentIndex(qint64 index, qint64 allCount) {
  if (allCount == 0) {
    // m_closing is only ever set in this file, so the alert and the pop happen at most once for
    // each page.
    if (m_closing) return;
    m_closing = true;
    AlertController::show(QStringLiteral("提示"), QStringLiteral("您尚未添加任何设备"), {QStringLiteral("OK")});
    // No device remains, so no current serial is kept.
    AppConfig::shareInstance().setCurrentDeviceSerialNum("");
    // Not from inside the load or the delete that got here.
    Scheduler::instance().post([this] {
      if (NavigationController* nav = navigationController()) nav->popViewControllerAnimated(true);
    }, this);
    return;
  }
  if (allCount == 1) {
    hidenOfLeftArrow(true, true);
    return;
  }
  // With 3 devices: index 1 hides the left arrow, index 3 hides the right one, and index 2 shows
  // both.
  hidenOfLeftArrow(index == 1, index != 1 && index == allCount);
}

void ManageDeviceVC::hidenOfLeftArrow(bool left, bool rightArrow) {
  if (m_leftArrowIV) m_leftArrowIV->setHidden(left);
  if (m_rightArrowIV) m_rightArrowIV->setHidden(rightArrow);
}

void ManageDeviceVC::leftNextTap() {
  // This keeps the index at 1 or above, so it never moves past the first card.
  if (m_currentIndex <= 1) return;
  --m_currentIndex;
  scrollToCard(m_currentIndex);
  analyzedCurrentIndex(m_currentIndex, m_allIndex);
}

void ManageDeviceVC::rightNextTap() {
  if (m_currentIndex >= m_allIndex) return;
  ++m_currentIndex;
  scrollToCard(m_currentIndex);
  analyzedCurrentIndex(m_currentIndex, m_allIndex);
}

void ManageDeviceVC::scrollViewDidEndDecelerating() {
  if (!m_deviceCollection || m_allIndex == 0) return;
  const int offset = m_deviceCollection->horizontalScrollBar()->value();
  // Integer division takes the page whose left edge is at or before the offset: a width of 400 and
  // an offset of 799 give card 2.
  m_currentIndex = qBound<qint64>(1, qint64(offset / qMax(1, m_deviceCollection->width())) + 1, m_allIndex);
  analyzedCurrentIndex(m_currentIndex, m_allIndex);
}

// --- what the cards ask ------------------------------------------------------------------------

void ManageDeviceVC::deleteDeviceByIndex(qint64 index, const QString& andName) {
  Q_UNUSED(index);
  // andName is matched against the serial column; a failed delete leaves the page as it is.
  if (!FMDBManager::shareInstance().deleteDeviceFromFMDBViaType("serial", andName)) {
    AlertController::show(QStringLiteral("提示"), QStringLiteral("删除设备信息失败"), {QStringLiteral("OK")});
    return;
  }
  // Names are renumbered only after the row is gone, so the remaining devices are counted.
  DeviceBook::renumberSelfieLightNames();
  connectNextDeviceAfterDelete();
}

void ManageDeviceVC::connectNextDeviceAfterDelete() {
  readDevices();
  // After a delete the page returns to the first card.
  m_currentIndex = 1;
  // This runs before the cards are rebuilt, so with nothing left the alert and the pop are queued
  // and reloadCards then removes every card.
  analyzedCurrentIndex(1, m_allIndex);
  // The first remaining device is connected only while no connection is under way.
  if (m_allIndex > 0 && DeviceBook::isLinkIdle()) DeviceBook::connectDevice(m_devicesArr.first().value("serial").toString());
  reloadCards();
  if (m_allIndex > 0) scrollToCard(1);
}

void ManageDeviceVC::updateDeviceNameByUserFlag(bool flag) {
  if (!flag) {
    AlertController::show(QStringLiteral("提示"), QStringLiteral("更新设备名称失败"), {QStringLiteral("OK")});
    return;
  }
  // The reload is posted so the card that reported the rename is not refilled while its own call
  // is still running.
  Scheduler::instance().post([this] { getDevicePlistArray(); }, this);
}

void ManageDeviceVC::reconnectExistDeviceToRefresh() { getDevicePlistArray(); }

void ManageDeviceVC::jumpToConnectWifiVithSerial(const QString& serial) {
  auto* wifi = new WifiConnectVC;
  wifi->setSerialStr(serial);
  // The navigation stack takes the pushed form; with no stack it is deleted here.
  if (NavigationController* nav = navigationController()) nav->pushViewController(wifi, true);
  else delete wifi;
}

// Marks the current device with "1", if there is one, when a peripheral connects.
void ManageDeviceVC::autoConnectNextDevice() { DeviceBook::markCurrentDeviceIfAny("1"); }

void ManageDeviceVC::leftButtonHandle(QObject* sender) {
  Q_UNUSED(sender);
  if (NavigationController* nav = navigationController()) nav->popViewControllerAnimated(true);
}
