/*
 * Runs the manual connect screen: a pull-to-refresh list of nearby devices whose advertised names
 * contain one of the listed model words. Each refresh replaces the central manager and opens a
 * scan window of kScanWindowMs; scanning starts when the central reports powered-on inside that
 * window, and timerTask closes it. Discovered peripherals are kept once each as guarded pointers,
 * and the list is rebuilt from them with stored devices marked. Picking a row ends the scan and
 * pushes the connecting screen with a serial derived from the name.
 */
#include "device/ManualConnectVC.h"

#include "common/EmptyDataTable.h"
#include "device/BlueToethConnectVC.h"
#include "device/CBCentralSignleton.h"
#include "device/DeviceBook.h"
#include "device/FMDBManager.h"
#include "device/ManualConnectCell.h"
#include "platform/ble/CentralManager.h"
#include "platform/foundation/Log.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/RefreshHeader.h"
#include "platform/ui/Window.h"

#include <QListWidget>

using namespace platform;

namespace {
const QString kWordForm = QStringLiteral("Orbix-");
const QString kWord = QStringLiteral("Orbix");
const QString kCodeForm = QStringLiteral("Qk508r-");
constexpr int kRowGap = 8;
}  // namespace

ManualConnectVC::ManualConnectVC(QObject* parent) : BaseViewController(parent) {}

ManualConnectVC::~ManualConnectVC() {
  // A pending window timer is cancelled so its callback cannot run after the screen is destroyed.
  if (m_windowTimer) Scheduler::instance().cancel(m_windowTimer);
}

// --- advertised names --------------------------------------------------------------------------

bool ManualConnectVC::isListedName(const QString& name) {
  // The words may appear anywhere in the name.
  return name.contains(kWord) || name.contains(QStringLiteral("Qk508r")) || name.contains(QStringLiteral("HMSoft"));
}

QString ManualConnectVC::serialForName(const QString& name) {
  // The id is read from where the model word stands, so a name that does not start with it
  // gives no garbage; a name too short to carry an id gives no serial.
  if (const qsizetype at = name.indexOf(kWordForm); at >= 0) {
    const QString id = name.mid(at + kWordForm.size());
    // "Orbix-ABC" gives the id "ABC" and the serial "ABC0105".
    return id.isEmpty() ? QString() : id + "01" + "05";
  }
  // This is checked after the "Orbix-" form, so only names with other characters after the word
  // reach here.
  if (const qsizetype at = name.indexOf(kWord); at >= 0) {
    // "Orbix" + a two-character version code + one separator, then the id.
    const QString id = name.mid(at + 8);
    // "OrbixV2-XYZ" gives the version "V2" and the id "XYZ", so the serial is "XYZ01V2".
    return id.isEmpty() ? QString() : id + "01" + name.mid(at + 5, 2);
  }
  if (const qsizetype at = name.indexOf(kCodeForm); at >= 0) {
    // A mirror: its advertised id, the mirror's product code and a version code that the
    // device's own report replaces once it is connected.
    const QString id = name.mid(at + kCodeForm.size());
    return id.isEmpty() ? QString() : id + "02" + "05";
  }
  return QString();
}

QString ManualConnectVC::displayName(const QString& name) { return QString(name).replace(kWord, "ORBIX"); }

bool ManualConnectVC::isAlreadyAdded(const QString& name, const QStringList& storedSerials) {
  // The text after the last '-', or the whole name when there is none; it is compared with the
  // first 12 characters of each stored serial.
  const QString last = name.section('-', -1);
  for (const QString& serial : storedSerials) {
    if (!last.isEmpty() && serial.size() >= 12 && serial.left(12) == last) return true;
    // Also whatever the link would connect to for that serial (a mirror's shorter id).
    if (CBCentralSignleton::advertisedNameMatches(name, DeviceBook::deviceIdOf(serial))) return true;
  }
  return false;
}

// --- the screen --------------------------------------------------------------------------------

void ManualConnectVC::viewDidLoad() {
  BaseViewController::viewDidLoad();
  setTitleImage("nav_kelvor");
  const int W = Window::kWidth, H = Window::kHeight;
  m_table = new QListWidget(view());
  m_table->setObjectName("PeripheralListTable");
  // Below the bar (status band included): the list's first row is not hidden under it.
  m_table->setGeometry(0, NavigationBar::kHeight, W, H - NavigationBar::kHeight);
  m_table->setFrameShape(QFrame::NoFrame);
  m_table->setStyleSheet("QListWidget { background: transparent; } QListWidget::item { padding: 0; }");
  m_table->viewport()->setAutoFillBackground(false);
  m_table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_table->setSelectionMode(QAbstractItemView::SingleSelection);
  m_table->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  // Rows are built in the order of m_scanResultArr, so the row number indexes that list.
  connect(m_table, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) { pickRow(m_table->row(item)); });
  m_table->show();
  showEmptyMessage();
  setUpRefreshHeader();
}

void ManualConnectVC::setUpRefreshHeader() {
  m_header = new RefreshHeader(m_table);
  m_header->setTitle(QStringLiteral("重新搜索设备"), RefreshHeader::State::Idle);
  m_header->setTitle(QStringLiteral("松手刷新"), RefreshHeader::State::ReadyToRefresh);
  m_header->setTitle(QStringLiteral("正在搜索 ..."), RefreshHeader::State::Refreshing);
  // Connected before beginRefreshing, so a request raised while starting reaches
  // reFreshPeripheral.
  connect(m_header, &RefreshHeader::refreshRequested, this, &ManualConnectVC::reFreshPeripheral);
  m_header->beginRefreshing();
}

void ManualConnectVC::reFreshPeripheral() {
  // Old results are cleared before the new scan, so the list shows only what this window finds.
  m_scanResultArr.clear();
  reloadTable();
  scanRoundPeripheral();
}

void ManualConnectVC::scanRoundPeripheral() {
  if (m_windowTimer) Scheduler::instance().cancel(m_windowTimer);
  // The QPointer is null if the manager is already gone, and deleting null does nothing.
  delete m_manager.data();  // the last window's central and its peripherals
  m_manager = CentralManager::create(this);
  connect(m_manager, &CentralManager::didUpdateState, this, &ManualConnectVC::centralManagerDidUpdateState);
  connect(m_manager, &CentralManager::didDiscoverPeripheral, this,
          [this](Peripheral* p, const QVariantMap&, int) { didDiscoverPeripheral(p); });
  m_windowTimer = Scheduler::instance().after(kScanWindowMs, [this] {
    // The id is cleared first, so timerTask does not cancel the timer that is firing.
    m_windowTimer = 0;
    timerTask();
  }, this);
}

void ManualConnectVC::centralManagerDidUpdateState(int state) {
  // Only inside an open window: nothing would end a scan started after it.
  if (state == CentralManager::PoweredOn && m_windowTimer && m_manager) m_manager->scanForPeripherals({});
}

void ManualConnectVC::timerTask() {
  if (m_windowTimer) Scheduler::instance().cancel(m_windowTimer);
  // With the id at zero, a later power-on report starts no scan.
  m_windowTimer = 0;
  if (m_header) m_header->endRefreshing();
  if (m_manager) m_manager->stopScan();
}

void ManualConnectVC::didDiscoverPeripheral(Peripheral* peripheral) {
  if (peripheral && isListedName(peripheral->name())) insertTableView(peripheral);
}

void ManualConnectVC::insertTableView(Peripheral* peripheral) {
  for (const QPointer<Peripheral>& p : std::as_const(m_scanResultArr)) {
    // Duplicates are found by pointer, so repeated reports of the same peripheral add one row.
    if (p == peripheral) return;
  }
  m_scanResultArr.append(peripheral);
  reloadTable();
}

QList<Peripheral*> ManualConnectVC::scanResultArr() const {
  QList<Peripheral*> out;
  // A peripheral destroyed with its manager shows up as null.
  for (const QPointer<Peripheral>& p : m_scanResultArr) out.append(p.data());
  return out;
}

void ManualConnectVC::reloadTable() {
  if (!m_table) return;
  m_table->clear();
  // The stored serials are read once for each rebuild, not once for each row.
  const QStringList stored = FMDBManager::shareInstance().returnOneColumnByType("serial");
  for (const QPointer<Peripheral>& p : std::as_const(m_scanResultArr)) {
    auto* item = new QListWidgetItem(m_table);
    auto* holder = new QWidget;
    holder->setAttribute(Qt::WA_TranslucentBackground);
    auto* cell = new ManualConnectCell(holder);
    // The cell is offset inside its holder, and the item height adds the same gap, so each row has
    // a gap above it.
    cell->move(0, kRowGap);
    cell->setPeripheralName(p ? p->name() : QString(), stored);
    item->setSizeHint(QSize(Window::kWidth, kRowGap + ManualConnectCell::returnCellHeight()));
    m_table->setItemWidget(item, holder);
  }
  showEmptyMessage();
}

void ManualConnectVC::showEmptyMessage() {
  // Passes the result count; with zero results the table shows the message.
  EmptyDataTable::tableViewDisplayWitMsg(m_table, QStringLiteral("没有搜索到Kelvor产品"), unsigned(m_scanResultArr.size()));
}

void ManualConnectVC::pickRow(int index) {
  if (index < 0 || index >= m_scanResultArr.size()) return;
  m_table->clearSelection();
  // The scan window ends before the screen leaves, so no scan keeps running behind it.
  timerTask();
  Peripheral* p = m_scanResultArr[index];
  // A name that matches no form gives an empty serial, and the connecting screen is still pushed.
  const QString serial = p ? serialForName(p->name()) : QString();
  auto* connecting = new BlueToethConnectVC;
  connecting->setDeviceSerialStr(serial);
  if (NavigationController* nav = navigationController()) nav->pushViewController(connecting, true);
  else delete connecting;
}

void ManualConnectVC::viewWillDisappear(bool animated) {
  BaseViewController::viewWillDisappear(animated);
  // Leaving the screen closes the scan window.
  timerTask();
}

void ManualConnectVC::leftButtonHandle(QObject* sender) {
  Q_UNUSED(sender);
  if (NavigationController* nav = navigationController()) nav->popViewControllerAnimated(true);
}
