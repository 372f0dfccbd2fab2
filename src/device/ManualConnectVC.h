#pragma once

#include "common/BaseViewController.h"
#include "platform/ble/CentralManager.h"
#include "platform/ble/Peripheral.h"
#include "platform/foundation/Scheduler.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

class QListWidget;

namespace platform {
class RefreshHeader;
}  // namespace platform

// The add-device screen for a device without its packaging QR code: a central of its own (a
// new one at every refresh) lists nearby devices whose advertised name marks them as the
// maker's, each once, for an 8.0 s window; devices already stored are marked "已添加"; a pick
// builds the device's serial from its name and opens the connecting screen.
class ManualConnectVC : public BaseViewController {
  Q_OBJECT
public:
  static constexpr qint64 kScanWindowMs = 8000;

  explicit ManualConnectVC(QObject* parent = nullptr);
  ~ManualConnectVC() override;

  // --- advertised names ---
  // Whether the list shows a device advertising this name.
  static bool isListedName(const QString& name);
  // The serial a pick builds: the id that follows the model word, then the product code and a
  // version code. Null when the name carries no id.
  static QString serialForName(const QString& name);
  static QString displayName(const QString& name);
  // Whether one of the stored serials belongs to the device advertising this name.
  static bool isAlreadyAdded(const QString& name, const QStringList& storedSerials);

  // --- the list ---
  void setUpRefreshHeader();
  void reFreshPeripheral();
  void scanRoundPeripheral();
  void timerTask();
  void pickRow(int index);
  void leftButtonHandle(QObject* sender) override;

  platform::CentralManager* manager() const { return m_manager; }
  QList<platform::Peripheral*> scanResultArr() const;
  QListWidget* PeripheralListTable() const { return m_table; }
  platform::RefreshHeader* refreshHeader() const { return m_header; }
  bool isScanWindowOpen() const { return m_windowTimer != 0; }

protected:
  void viewDidLoad() override;
  void viewWillDisappear(bool animated) override;

private:
  void centralManagerDidUpdateState(int state);
  void didDiscoverPeripheral(platform::Peripheral* peripheral);
  void insertTableView(platform::Peripheral* peripheral);
  void reloadTable();
  void showEmptyMessage();

  QPointer<platform::CentralManager> m_manager;
  QList<QPointer<platform::Peripheral>> m_scanResultArr;
  QListWidget* m_table = nullptr;
  platform::RefreshHeader* m_header = nullptr;
  platform::Scheduler::TimerId m_windowTimer = 0;
};
