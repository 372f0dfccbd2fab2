#pragma once

#include "common/BaseViewController.h"
#include "device/DevicesCltCellDelegate.h"
#include "device/DevicesCollectionCell.h"
#include "platform/ui/PagingScrollView.h"

#include <QLabel>
#include <QList>
#include <QPointer>
#include <QVariantMap>

// The device page: the user's stored devices as cards paged sideways (by a swipe, the wheel or a
// touchpad, always coming to rest on a whole card), with arrows to the neighbours. It carries
// out what the cards ask (delete, rename results, refresh, WiFi form); after a delete it numbers
// the selfie-light default names again and, when the link is idle, connects the first remaining
// device. With no device left it says so and closes.
class ManageDeviceVC : public BaseViewController, public DevicesCltCellDelegate {
  Q_OBJECT
public:
  explicit ManageDeviceVC(QObject* parent = nullptr);
  ~ManageDeviceVC() override;

  qint64 currentIndex() const { return m_currentIndex; }
  qint64 allIndex() const { return m_allIndex; }
  QList<QVariantMap> devicesArr() const { return m_devicesArr; }
  QLabel* leftArrowIV() const { return m_leftArrowIV; }
  QLabel* rightArrowIV() const { return m_rightArrowIV; }
  QScrollArea* deviceCollection() const { return m_deviceCollection; }
  QList<DevicesCollectionCell*> cards() const { return m_cards; }

  void getDevicePlistArray();
  void scrollToCurrentDevice();
  void analyzedCurrentIndex(qint64 index, qint64 allCount);
  void hidenOfLeftArrow(bool left, bool rightArrow);
  void leftNextTap();
  void rightNextTap();
  void connectNextDeviceAfterDelete();
  void autoConnectNextDevice();
  // The pager came to rest: the card in view is the current one.
  void scrollViewDidEndDecelerating();
  void leftButtonHandle(QObject* sender) override;

  // DevicesCltCellDelegate
  void deleteDeviceByIndex(qint64 index, const QString& andName) override;
  void updateDeviceNameByUserFlag(bool flag) override;
  void reconnectExistDeviceToRefresh() override;
  void jumpToConnectWifiVithSerial(const QString& serial) override;
  void showDisableConnectReasonWhenReconnect() override {}

protected:
  void viewDidLoad() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void makePager();
  QLabel* makeArrow(const char* name, int x, const char* picture);
  void reloadCards();
  void scrollToCard(qint64 index);
  void readDevices();
  // Follows a finger across the pager and turns to the neighbouring card when it lets go.
  bool dragPager(QEvent* event);

  QPointer<QLabel> m_leftArrowIV;
  QPointer<QLabel> m_rightArrowIV;
  QList<QVariantMap> m_devicesArr;
  QPointer<platform::PagingScrollView> m_deviceCollection;
  QWidget* m_pages = nullptr;
  QList<DevicesCollectionCell*> m_cards;
  qint64 m_currentIndex = 0;
  qint64 m_allIndex = 0;
  bool m_closing = false;
  bool m_dragging = false;
  int m_dragStartX = 0;
  int m_dragStartOffset = 0;
};
