/*
 * A fixed-size card widget that shows one stored device record and runs the actions on it.
 * setDevicesWithDict() stores the record, fills the header labels and pictures, picks the row
 * titles from the product kind and rebuilds the rows. Taps go through didSelectRowAtSection() to
 * alerts, whose answers come back with a tag through alertViewClickedButtonAtIndex(). A
 * reconnection is tracked by m_reconnecting, one spinner and a watchdog timer. It ends on the link
 * notifications observed in the constructor, on the watchdog, or on a failed start. Results leave
 * through the delegate.
 */
#include "device/DevicesCollectionCell.h"

#include "app/AppConfig.h"
#include "common/PictureLabel.h"
#include "common/TavPromptView.h"
#include "device/CBCentralSignleton.h"
#include "device/DeviceBook.h"
#include "device/FMDBManager.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/PlainText.h"
#include "platform/ui/UrlOpener.h"

#include <QVBoxLayout>

using namespace platform;

namespace {
// Vertical gaps in points: above the first row, below each titled row, and below the delete row.
constexpr int kFirstHeader = 12;
constexpr int kFooter = 16;
constexpr int kDeleteFooter = 24;
// A picture name with nothing behind it: the toast shows its text alone.
constexpr const char* kNoPicture = "none";

QLabel* headerText(QWidget* parent, const char* name, const QRect& frame, const QString& text, Qt::Alignment align) {
  auto* l = new QLabel(text, parent);
  l->setObjectName(name);
  l->setGeometry(frame);
  // Plain text, so a label showing device-reported values never renders them as markup.
  l->setTextFormat(Qt::PlainText);
  l->setAlignment(align | Qt::AlignVCenter);
  l->setStyleSheet("color: white; font-size: 14px; background: transparent;");
  return l;
}

CBCentralSignleton& link() { return CBCentralSignleton::shareCentralManagerSignleton(); }
}  // namespace

// The scroll area fills the card with both scroll bars off. Its content widget stacks the header,
// kHeaderHeight tall, over the rows host, and reloadRows() grows the content to fit the rows.
DevicesCollectionCell::DevicesCollectionCell(const QSize& size, QWidget* parent) : QWidget(parent) {
  setObjectName("DevicesCollectionCell");
  setFixedSize(size);
  m_singTable = new QScrollArea(this);
  m_singTable->setObjectName("singTable");
  m_singTable->setGeometry(rect());
  m_singTable->setFrameShape(QFrame::NoFrame);
  m_singTable->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_singTable->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_singTable->setStyleSheet("QScrollArea { background: transparent; }");
  m_singTable->viewport()->setAutoFillBackground(false);
  auto* content = new QWidget;
  content->setAttribute(Qt::WA_TranslucentBackground);
  m_header = new QWidget(content);
  m_header->setObjectName("header");
  m_header->setGeometry(0, 0, width(), kHeaderHeight);
  m_rowsHost = new QWidget(content);
  m_rowsHost->move(0, kHeaderHeight);
  content->resize(width(), kHeaderHeight);
  m_singTable->setWidget(content);
  makeHeader();

  NotificationCenter& center = NotificationCenter::defaultCenter();
  // The lambdas capture this, so the destructor has to remove these observers before the card goes
  // away.
  center.addObserver(this, "didConnectedPeripheral", [this](const QVariant&) { didReconnectPeripheral(); });
  center.addObserver(this, "connectTimeOut", [this](const QVariant&) { manageconnectTimeout(); });
}

DevicesCollectionCell::~DevicesCollectionCell() {
  NotificationCenter::defaultCenter().removeObserver(this);
  if (m_reconnectWatchdog) Scheduler::instance().cancel(m_reconnectWatchdog);
}

void DevicesCollectionCell::makeHeader() {
  const int W = width();
  // Both picture labels share one frame, centred horizontally, so the overlay is drawn over the
  // background picture.
  m_centerImg = PictureLabel::make(m_header, "centerImg", QRect(W / 2 - 106, 24, 212, 212));
  m_centerOverlay = PictureLabel::make(m_header, "centerOverlay", QRect(W / 2 - 106, 24, 212, 212));
  const char* titles[3] = {"产品编号：", "固件版本：", "电池容量："};
  const int ys[3] = {254, 277, 300};
  for (int i = 0; i < 3; ++i)
    headerText(m_header, "headerTitle", QRect(0, ys[i], W / 2, 18), QString::fromUtf8(titles[i]), Qt::AlignRight);
  m_serialLabel = headerText(m_header, "serialLabel", QRect(W / 2, 254, W / 2, 18), QString(), Qt::AlignLeft);
  m_versonLabel = headerText(m_header, "versonLabel", QRect(W / 2, 277, W / 2, 18), QString(), Qt::AlignLeft);
  // Shifted 32 points right to clear the 27-point battery outline drawn at the start of the same
  // line.
  m_bateryLabel = headerText(m_header, "bateryLabel", QRect(W / 2 + 32, 300, W / 2, 18), QString(), Qt::AlignLeft);
  QLabel* outline = PictureLabel::make(m_header, "batteryOutline", QRect(W / 2, 303, 27, 12), "battery_bg");
  // The fill is a child of the outline; setDevicesWithDict() gives it a 2-point inset and a width
  // from batteryBarWidth().
  m_remainBatImg = new QLabel(outline);
  m_remainBatImg->setObjectName("remainBatImg");
  m_remainBatImg->setStyleSheet("#remainBatImg { border-image: url(:/images/battery_remain.png) 1 1 1 1 stretch; }");
}

int DevicesCollectionCell::batteryBarWidth(const QString& batlevel) {
  bool ok = false;
  const int level = batlevel.trimmed().toInt(&ok);
  // Integer scale onto the 20-point bar: "85" gives 17, "150" clamps to 100 and gives 20, "-5"
  // gives 0, and text that is not a number gives 0.
  return ok ? qBound(0, level, 100) * 20 / 100 : 0;
}

void DevicesCollectionCell::setDevicesWithDict(const QVariantMap& record) {
  m_tempDic = record;
  const QString s = serial();
  const QString id = DeviceBook::deviceIdOf(s);
  // Shows the id DeviceBook knows for the serial, or the serial itself when there is none.
  PlainText::set(m_serialLabel, id.isEmpty() ? s : id);
  PlainText::set(m_versonLabel, record.value("type_version").toString());
  PlainText::set(m_bateryLabel, record.value("batlevel").toString() + QStringLiteral("％"));
  m_remainBatImg->setGeometry(2, 2, batteryBarWidth(record.value("batlevel").toString()), 8);

  const ProductKind kind = Helpers::analyzedSerailReturnProduct(s);
  // Both pictures are cleared first, so a record of an unknown kind shows none of the previous
  // record's pictures.
  m_centerImg->clear();
  m_centerOverlay->clear();
  if (kind == product::kSelfieLight) {
    m_tipArray = {QStringLiteral("设备名称"), QStringLiteral("蓝牙连接")};
    m_centerImg->setPixmap(QPixmap(":/images/zerf_center_bg.png"));
  } else if (kind == product::kMirror) {
    m_tipArray = {QStringLiteral("设备名称"), QStringLiteral("蓝牙连接"), QStringLiteral("WIFI连接")};
    m_centerImg->setPixmap(QPixmap(":/images/center_bg.png"));
    m_centerOverlay->setPixmap(QPixmap(":/images/Guide_center.png"));
  } else {
    // With no titled rows, reloadRows() builds only the delete row, at section 0.
    m_tipArray.clear();
  }
  reloadRows();
}

void DevicesCollectionCell::reloadRows() {
  const int n = int(m_tipArray.size());
  // Rows are made again for each record, so nothing of an earlier record stays on one.
  if (m_spinerView) m_spinerView->setParent(this);
  qDeleteAll(m_rows);
  m_rows.clear();
  int y = kFirstHeader;
  // One row per title, plus the delete row at section n. For a mirror (n = 3) with row height h, y
  // ends at 12 + 4h + 3·16 + 24 = 84 + 4h.
  for (int section = 0; section <= n; ++section) {
    auto* row = new CollecSubButtonCell(m_rowsHost);
    row->setObjectName(QString("row%1").arg(section));
    row->move(0, y);
    if (section < n) {
      row->setTitle(m_tipArray[section]);
      if (section == 0) row->setContentWithStr(m_tempDic.value("name").toString());
      if (section == 1)
        row->setContentWithStr(m_tempDic.value("isConnect").toString() == "1" ? QStringLiteral("已连接") : QStringLiteral("未连接"));
    } else {
      row->setDeleteRow(true);
    }
    // The section is captured by value, so each row reports its own index.
    connect(row, &CollecSubButtonCell::tapped, this, [this, section] { didSelectRowAtSection(section); });
    row->show();
    m_rows.append(row);
    y += CollecSubButtonCell::returnCellHeight() + (section < n ? kFooter : kDeleteFooter);
  }
  m_rowsHost->resize(width(), y);
  m_singTable->widget()->resize(width(), kHeaderHeight + y);
  // A reconnection still pending keeps its spinner on the new Bluetooth row.
  if (m_reconnecting && m_spinerView && m_rows.size() > 1) {
    m_spinerView->setParent(m_rows[1]);
    m_spinerView->show();
    m_rows[1]->accesoryIcon()->hide();
  }
}

// --- taps --------------------------------------------------------------------------------------

void DevicesCollectionCell::didSelectRowAtSection(int section) {
  // The delete row is tested first, because with no titles (n = 0) it is section 0 and must not
  // open the rename.
  const int n = int(m_tipArray.size());
  // An alert can answer after the card is gone; the QPointer turns such answers into no-ops.
  QPointer<DevicesCollectionCell> self(this);
  if (section == n) {
    AlertController::show(QStringLiteral("提示"), QStringLiteral("是否删除该设备"),
                          {QStringLiteral("取消"), QStringLiteral("确定")}, [self](int index) {
                            if (self) self->alertViewClickedButtonAtIndex(kDeleteTag, index);
                          }, 0);
  } else if (section == 0) {
    askRename();
  } else if (section == 1) {
    // The connection flag comes from the stored record, not from the link.
    if (m_tempDic.value("isConnect").toString() == "1") {
      AlertController::show(QStringLiteral("提示"), QStringLiteral("该设备已连接"), {QStringLiteral("OK")});
    } else if (DeviceBook::isBluetoothOff()) {
      // "好" only closes the alert; "设置" would leave for the system's settings.
      AlertController::show(QStringLiteral("打开蓝牙来允许“Kelvor”连接到配件"), QString(),
                            {QStringLiteral("设置"), QStringLiteral("好")}, [self](int index) {
                              // Index 0 is the first button, the one that opens the settings.
                              if (self) self->alertViewClickedButtonAtIndex(kBluetoothOffTag, index);
                            }, 1);
    } else {
      reconnect();
    }
  } else if (section == 2) {
    // Section 2 exists only for a mirror, whose titles include the WiFi row.
    if (m_delegate) m_delegate->jumpToConnectWifiVithSerial(serial());
  }
}

void DevicesCollectionCell::askRename() {
  auto* alert = new AlertController(QStringLiteral("请输入您自定义的设备名称"), QString());
  alert->addTextField();
  QPointer<DevicesCollectionCell> self(this);
  // The alert may be destroyed before its action runs; the guard turns that case into an empty
  // name, which rename() rejects.
  QPointer<AlertController> guard(alert);
  alert->addAction({QStringLiteral("取消"), AlertController::ActionStyle::Cancel, {}});
  alert->addAction({QStringLiteral("确定"), AlertController::ActionStyle::Default, [self, guard] {
                      const QString text = guard && guard->textField() ? guard->textField()->text() : QString();
                      // Button index 1 is what alertViewClickedButtonAtIndex() treats as
                      // confirming the rename.
                      if (self) self->alertViewClickedButtonAtIndex(kRenameTag, 1, text);
                    }});
  alert->presentInKeyWindow();
}

void DevicesCollectionCell::alertViewClickedButtonAtIndex(int tag, int buttonIndex, const QString& text) {
  // Index 1 confirms a rename or a delete. For the Bluetooth-off alert, index 0 opens
  // kBluetoothSettingsUrl and index 1 does nothing.
  if (tag == kRenameTag && buttonIndex == 1) {
    rename(text);
  } else if (tag == kDeleteTag && buttonIndex == 1) {
    runDelete();
  } else if (tag == kBluetoothOffTag && buttonIndex == 0) {
    UrlOpener::instance().openURL(kBluetoothSettingsUrl);
  }
}

void DevicesCollectionCell::rename(const QString& name) {
  FMDBManager& registry = FMDBManager::shareInstance();
  // The checks run in order and stop at the first failure. The name check covers every stored
  // device, this one included, so keeping the current name is refused as already in use.
  if (name.isEmpty()) {
    TavPromptView::showWithImageName(kNoPicture, QStringLiteral("您尚未输入设备名称"));
    return;
  }
  if (registry.isExistDeviceName(name)) {
    AlertController::show(QStringLiteral("提示"), QStringLiteral("您要设置的名称已经存在"), {QStringLiteral("OK")});
    return;
  }
  // The name goes on only when Helpers::isHaveIllegalChar returns true.
  if (!Helpers::isHaveIllegalChar(name)) {
    AlertController::show(QStringLiteral("提示"), QStringLiteral("请将名称设置为1-10个字符之间，特殊字符除外"),
                          {QStringLiteral("OK")});
    return;
  }
  // This device's row only: a row that happened to share its old name keeps that name.
  const bool ok = registry.updateColumn("name", name, "serial", serial());
  // The record changes only on success, but the delegate hears the result either way. The rows
  // reload after kReloadAfterRenameMs and show the name in m_tempDic.
  if (ok) m_tempDic.insert("name", name);
  if (m_delegate) m_delegate->updateDeviceNameByUserFlag(ok);
  Scheduler::instance().after(kReloadAfterRenameMs, [this] { reloadRows(); }, this);
}

// --- reconnection ------------------------------------------------------------------------------

void DevicesCollectionCell::reconnect() {
  // Row 1 is the Bluetooth row; its arrow gives way to the spinner.
  if (m_rows.size() > 1) m_rows[1]->accesoryIcon()->hide();
  DeviceBook::disconnectAndClearFlags();
  if (!m_spinerView) {
    // Made once and kept until endReconnection() deletes it; with no Bluetooth row it sits on the
    // card itself.
    m_spinerView = new RingSpinner(m_rows.size() > 1 ? static_cast<QWidget*>(m_rows[1]) : this);
    m_spinerView->setObjectName("spinerView");
    m_spinerView->setGeometry(width() - 36, 12, 24, 24);
    m_spinerView->setLineWidth(2);
    m_spinerView->setColor(Qt::white);
  }
  m_spinerView->show();
  m_spinerView->startAnimating();
  m_reconnecting = true;
  // Cancels the watchdog of an earlier attempt, so at most one stays pending.
  if (m_reconnectWatchdog) Scheduler::instance().cancel(m_reconnectWatchdog);
  if (!DeviceBook::connectDevice(serial())) {
    // A start that fails ends the attempt at once, with no watchdog.
    endReconnection();
    return;
  }
  // The link reports nothing for a connection that never completes.
  m_reconnectWatchdog = Scheduler::instance().after(kReconnectWaitMs, [this] {
    // Cleared before endReconnection() so that it does not try to cancel the timer that is already
    // firing.
    m_reconnectWatchdog = 0;
    if (m_reconnecting) qCWarning(lcBle) << "reconnection got no answer, given up";
    endReconnection();
  }, this);
}

void DevicesCollectionCell::endReconnection() {
  // Every step checks first, so a call with nothing pending, or a repeated call, changes nothing.
  if (m_reconnectWatchdog) Scheduler::instance().cancel(m_reconnectWatchdog);
  m_reconnectWatchdog = 0;
  m_reconnecting = false;
  if (m_spinerView) {
    m_spinerView->stopAnimating();
    // Deleting the spinner nulls the QPointer, so the next reconnect() builds a fresh one.
    delete m_spinerView.data();
  }
  if (m_rows.size() > 1) m_rows[1]->accesoryIcon()->show();
}

void DevicesCollectionCell::didReconnectPeripheral() {
  if (m_reconnecting) {
    // Only this card's device counts as reconnected; a connection to another one means the
    // link was sent elsewhere meanwhile.
    if (DeviceBook::isLinkConnectedTo(serial())) DeviceBook::markConnected(serial());
    endReconnection();
  }
  // The delegate hears of every reported connection, including those this card did not start.
  if (m_delegate) m_delegate->reconnectExistDeviceToRefresh();
}

void DevicesCollectionCell::manageconnectTimeout() {
  // The delegate is told of every time-out, whether or not this card was reconnecting.
  if (m_reconnecting) endReconnection();
  if (m_delegate) m_delegate->showDisableConnectReasonWhenReconnect();
}

// --- delete ------------------------------------------------------------------------------------

void DevicesCollectionCell::runDelete() {
  // Without a delegate the delete does nothing at all, not even the disconnect below.
  if (!m_delegate) return;
  const QString s = serial();
  // Deleting the current device first drops the link to it and clears the current serial; only
  // then is the page told the card's index and serial.
  if (s == AppConfig::shareInstance().getCurrentDeviceSerialNum()) {
    if (link().activePeripheral()) link().disconnect();
    AppConfig::shareInstance().setCurrentDeviceSerialNum("");
  }
  m_delegate->deleteDeviceByIndex(m_indexRow, s);
}
