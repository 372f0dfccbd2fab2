#pragma once

#include "common/Helpers.h"
#include "device/CollecSubButtonCell.h"
#include "device/DevicesCltCellDelegate.h"
#include "platform/foundation/Scheduler.h"
#include "platform/ui/RingSpinner.h"

#include <QLabel>
#include <QList>
#include <QPointer>
#include <QScrollArea>
#include <QStringList>
#include <QVariantMap>
#include <QWidget>

// One page of the device page: a stored device's picture, id, firmware and battery, then rows
// by its kind (name, Bluetooth, WiFi for a mirror, delete). The card renames, reconnects and
// asks before a delete itself, and reports to the page through its delegate. A reconnection
// always ends: on the connection, on a time-out, when the page stops the scan, or after
// kReconnectWaitMs when the link reports nothing at all.
class DevicesCollectionCell : public QWidget {
  Q_OBJECT
public:
  static constexpr int kHeaderHeight = 324;
  static constexpr qint64 kReloadAfterRenameMs = 500;
  // The link's 5.0 s scan plus the connection itself.
  static constexpr qint64 kReconnectWaitMs = 10000;
  static constexpr const char* kBluetoothSettingsUrl = "prefs:root=Bluetooth";
  enum Tag { kBluetoothOffTag = 10, kDeleteTag = 20, kRenameTag = 30 };

  explicit DevicesCollectionCell(const QSize& size, QWidget* parent = nullptr);
  ~DevicesCollectionCell() override;

  void setIndexRow(qint64 row) { m_indexRow = row; }
  qint64 indexRow() const { return m_indexRow; }
  void setDelegate(DevicesCltCellDelegate* delegate) { m_delegate = delegate; }
  void setDevicesWithDict(const QVariantMap& record);
  QVariantMap tempDic() const { return m_tempDic; }
  QStringList tipArray() const { return m_tipArray; }

  // Row taps by section (the delete row is the last).
  void didSelectRowAtSection(int section);
  // Answers to the card's alerts, by tag and button index; `text` is the rename field's text.
  void alertViewClickedButtonAtIndex(int tag, int buttonIndex, const QString& text = QString());
  void didReconnectPeripheral();
  void manageconnectTimeout();
  // Ends a pending reconnection (spinner off, arrow back).
  void endReconnection();
  bool isReconnecting() const { return m_reconnecting; }

  QScrollArea* singTable() const { return m_singTable; }
  QList<CollecSubButtonCell*> rows() const { return m_rows; }
  QLabel* serialLabel() const { return m_serialLabel; }
  QLabel* versonLabel() const { return m_versonLabel; }
  QLabel* bateryLabel() const { return m_bateryLabel; }
  QLabel* remainBatImg() const { return m_remainBatImg; }
  QLabel* centerImg() const { return m_centerImg; }
  QLabel* centerOverlay() const { return m_centerOverlay; }
  platform::RingSpinner* spinerView() const { return m_spinerView; }

  // The bar's width for a reported battery level: 0–20 points, whatever the device sends.
  static int batteryBarWidth(const QString& batlevel);

private:
  void makeHeader();
  void reloadRows();
  void askRename();
  void rename(const QString& name);
  void reconnect();
  void runDelete();
  QString serial() const { return m_tempDic.value("serial").toString(); }

  qint64 m_indexRow = 0;
  DevicesCltCellDelegate* m_delegate = nullptr;  // the page, which owns the card
  QVariantMap m_tempDic;
  QStringList m_tipArray;
  QScrollArea* m_singTable = nullptr;
  QWidget* m_header = nullptr;
  QWidget* m_rowsHost = nullptr;
  QList<CollecSubButtonCell*> m_rows;
  QLabel* m_serialLabel = nullptr;
  QLabel* m_versonLabel = nullptr;
  QLabel* m_bateryLabel = nullptr;
  QLabel* m_remainBatImg = nullptr;
  QLabel* m_centerImg = nullptr;
  QLabel* m_centerOverlay = nullptr;
  QPointer<platform::RingSpinner> m_spinerView;
  bool m_reconnecting = false;
  platform::Scheduler::TimerId m_reconnectWatchdog = 0;
};
