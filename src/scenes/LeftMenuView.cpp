/*
 * Builds the side menu: a header title, a drag-scrollable column of LeftMenuViewCell rows between
 * header and footer, and a footer with the sign-in line and two buttons. refreshDevices runs at
 * construction and on each "refreshLeftMenu" notification. It rebuilds m_deviceArray as the
 * FMDBManager device records followed by the three m_setingArr texts, reuses or grows rows through
 * cellAt, and drops surplus rows. didSelectRow maps the last three rows to fixed choices and a
 * device row flagged "0" to switchToDevice. m_deviceCount marks where the device entries end in
 * m_deviceArray.
 */
#include "scenes/LeftMenuView.h"

#include "app/AppConfig.h"
#include "device/CBCentralSignleton.h"
#include "device/DeviceBook.h"
#include "device/FMDBManager.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Image.h"
#include "platform/ui/PlainText.h"
#include "platform/ui/DragScroll.h"
#include "scenes/LeftMenuViewCell.h"

#include <QFontMetricsF>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace platform;

namespace {
// Floor for fittingFontSize: the search stops here even when the text still overflows.
constexpr int kMinLoginFontSize = 6;

// The footer's buttons look like rows on their own background.
QPushButton* footerButton(const QString& text, int width, QWidget* parent) {
  // The label sits 25 from the left, 60 wide and a full row high, over the footer's own row
  // background.
  auto* b = new LeftMenuViewCell(width, parent, "left_menu_btn_bg");
  b->setFixedText(text);
  b->contentLabel()->setGeometry(25, 0, 60, LeftMenuView::kRowHeight);
  b->setAccessibleName(text);
  return b;
}
}  // namespace

LeftMenuView::LeftMenuView(const QRect& frame, QWidget* parent) : QWidget(parent) {
  setObjectName("leftView");
  setGeometry(frame);
  // Off, because paintEvent draws the whole background itself.
  setAttribute(Qt::WA_StyledBackground, false);

  m_table = new QScrollArea(this);
  m_table->setObjectName("LeftMenuTable");
  m_table->setFrameShape(QFrame::NoFrame);
  m_table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_table->setStyleSheet("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }");
  // The list fills the space between the 44-point header and the 156-point footer;
  // customFooterView may shorten it further.
  m_table->setGeometry(0, kHeaderHeight, width(), height() - kHeaderHeight - kFooterHeight);
  m_rowsHost = new QWidget;
  m_rowsLayout = new QVBoxLayout(m_rowsHost);
  m_rowsLayout->setContentsMargins(0, 0, 0, 0);
  // This stretch stays last; cellAt inserts each row at its index, ahead of it.
  m_rowsLayout->setSpacing(kRowGap);
  m_rowsLayout->addStretch(1);
  m_table->setWidget(m_rowsHost);
  m_table->setWidgetResizable(true);
  DragScroll::enable(m_table);

  // customFooterView reads and may reshape m_table, so the table has to exist first.
  customFooterView();
  customHeaderView();
  // Must be set before refreshDevices appends it. Its order matches didSelectRow counting from the
  // end: n-3 AddDevice, n-2 ManageDevices, n-1 KnowLight.
  m_setingArr = {"添加新的设备", "管理我的设备", "了解我的光源"};

  // The destructor removes this observer, so the lambda's this is not reached after the menu is
  // gone.
  NotificationCenter::defaultCenter().addObserver(this, "refreshLeftMenu", [this](const QVariant&) { refreshDevices(); });
  refreshDevices();
}

LeftMenuView::~LeftMenuView() { NotificationCenter::defaultCenter().removeObserver(this); }

void LeftMenuView::customHeaderView() {
  auto* header = new QWidget(this);
  header->setGeometry(0, 0, width(), kHeaderHeight);
  QLabel* title = PlainText::label("我的Kelvor", header);
  title->setObjectName("menuTitle");
  title->setGeometry(25, 12, width() - 40, 20);
  title->setStyleSheet("color: white; font-size: 18px;");
}

int LeftMenuView::fittingFontSize(const QString& text, int size, double width) {
  QFont font;
  // Tries sizes from `size` downward and keeps the first that fits. For example, 16 with a text
  // that first fits at 13 gives 13. If nothing fits down to 7, the loop ends on 6 without
  // measuring it. A start of 6 or less is returned unchanged.
  for (; size > kMinLoginFontSize; --size) {
    font.setPixelSize(size);
    if (QFontMetricsF(font).horizontalAdvance(text) <= width) break;
  }
  return size;
}

void LeftMenuView::customFooterView() {
  const int w = width();
  m_footer = new QWidget(this);
  m_footer->setObjectName("menuFooter");
  m_footer->setGeometry(0, height() - kFooterHeight, w, kFooterHeight);

  m_loginLine = PlainText::label(QString(), m_footer);  // the stored phone number is outside text
  m_loginLine->setObjectName("loginLine");
  m_loginLine->setGeometry(25, 12, w - 40, 20);
  m_loginLine->setStyleSheet("color: white;");

  m_managePwd = footerButton("密码管理", w, m_footer);
  m_managePwd->setObjectName("managePwdButton");
  m_managePwd->setGeometry(0, 12, w, kRowHeight);
  connect(m_managePwd, &QPushButton::clicked, this, [this] { managePwdAcion(); });
  m_logout = footerButton("退出登录", w, m_footer);
  m_logout->setObjectName("logoutButton");
  m_logout->setGeometry(0, 72, w, kRowHeight);
  connect(m_logout, &QPushButton::clicked, this, [this] { LogoutAction(); });

  // How the user signed in, fixed when the menu is made.
  const int loginType = AppConfig::shareInstance().getLoginType();
  QString line;
  // Type 1 shows the stored mobile number. Types 2 and 3 show a fixed text and hide the password
  // button. Any other value leaves the line empty.
  switch (loginType) {
    case 1: {
      const QString mobile = UserDefaults::standard().string("Mobile");
      line = mobile.isEmpty() ? QString("您正在使用手机登录") : QString("您正在使用%1登录").arg(mobile);
      // The line sits just above the footer, below a shorter list (a child of the menu: the
      // footer would clip it).
      m_loginLine->setParent(this);
      // The line goes 20 points above the footer, and the list gives up 24 points (20 for the line
      // plus a 4-point gap) so the two do not overlap.
      m_loginLine->setGeometry(25, height() - kFooterHeight - 20, w - 40, 20);
      m_table->setGeometry(0, kHeaderHeight, w, height() - kHeaderHeight - kFooterHeight - 24);
      break;
    }
    case 2:
    case 3:
      line = loginType == 2 ? "您正在使用微博登录" : "您正在使用微信登录";
      m_managePwd->hide();
      // With the password button hidden, logout moves up into its place at y 44 of the footer.
      m_logout->move(0, 44);
      break;
    default:
      break;
  }
  // A long number shrinks the line's text until it fits the menu.
  QFont font = m_loginLine->font();
  line = PlainText::capped(line);
  // Measured against the label's own width (the menu's width less 40), starting from
  // kLoginFontSize.
  font.setPixelSize(fittingFontSize(line, kLoginFontSize, m_loginLine->width()));
  m_loginLine->setFont(font);
  PlainText::set(m_loginLine, line);
  // Keeps the footer above the list, so its buttons take the taps where the two overlap.
  m_footer->raise();
}

LeftMenuViewCell* LeftMenuView::cellAt(int section) {
  // Grows m_cells one row at a time until `section` exists; rows that already exist are returned
  // as they are. Each new row captures its index, so its tap reports that index for as long as it
  // is reused.
  while (m_cells.size() <= section) {
    auto* cell = new LeftMenuViewCell(width(), m_rowsHost);
    const int index = int(m_cells.size());
    connect(cell, &QPushButton::clicked, this, [this, index] { didSelectRow(index); });
    m_rowsLayout->insertWidget(index, cell);
    m_cells.append(cell);
  }
  return m_cells.at(section);
}

void LeftMenuView::refreshDevices() {
  m_deviceArray.clear();
  const QList<QVariantMap> records = FMDBManager::shareInstance().returnAllDevicesFromFMDB();
  for (const QVariantMap& r : records) m_deviceArray.append(r);
  // Entries before this count are device maps; entries after it are the fixed texts.
  m_deviceCount = int(records.size());
  for (const QString& text : m_setingArr) m_deviceArray.append(text);
  // Rows are reused; each shows what it is given now, whatever it showed before.
  for (int i = 0; i < m_deviceArray.size(); ++i) {
    LeftMenuViewCell* cell = cellAt(i);
    if (i < m_deviceCount) {
      cell->setInfoDict(m_deviceArray.at(i).toMap());
    } else {
      cell->setFixedText(m_deviceArray.at(i).toString());
    }
    cell->show();
  }
  // Rows no longer needed go later, not now: the tap being handled may be one of theirs.
  while (m_cells.size() > m_deviceArray.size()) {
    LeftMenuViewCell* extra = m_cells.takeLast();
    m_rowsLayout->removeWidget(extra);
    extra->hide();
    extra->deleteLater();
  }
}

QList<QVariantMap> LeftMenuView::devices() const {
  QList<QVariantMap> out;
  for (int i = 0; i < m_deviceCount; ++i) out.append(m_deviceArray.at(i).toMap());
  return out;
}

QStringList LeftMenuView::rowTexts() const {
  QStringList texts;
  // Bounded by both sizes, so it yields no texts for rows that exist without an entry.
  for (int i = 0; i < m_deviceArray.size() && i < m_cells.size(); ++i) texts << m_cells.at(i)->contentLabel()->text();
  return texts;
}

LeftMenuViewCell* LeftMenuView::row(int section) const {
  if (section < 0 || section >= m_deviceArray.size() || section >= m_cells.size()) return nullptr;
  return m_cells.at(section);
}

void LeftMenuView::didSelectRow(int section) {
  const int n = int(m_deviceArray.size());
  if (section < 0 || section >= n) return;
  // The fixed rows are found counting from the end. With 2 devices, n is 5: section 4 is
  // KnowLight, 3 ManageDevices, 2 AddDevice, and 0 and 1 are devices.
  if (section == n - 1) {
    emit selectLeftMenuType(KnowLight);
  } else if (section == n - 2) {
    emit selectLeftMenuType(ManageDevices);
  } else if (section == n - 3) {
    emit selectLeftMenuType(AddDevice);
  } else if (m_deviceArray.at(section).toMap().value("isConnect").toString() == "0") {
    switchToDevice(section);
  }
  // The connected device's row: nothing to do.
}

void LeftMenuView::switchToDevice(int section) {
  // The scan is stopped before any check, so it stays stopped even when the Bluetooth alert
  // returns early.
  CBCentralSignleton::shareCentralManagerSignleton().stopScan();
  if (DeviceBook::isBluetoothOff()) {
    // "好" only closes the alert; "设置" would leave for the system's settings.
    AlertController* alert = AlertController::show(
        "打开蓝牙来允许“Kelvor”连接到配件", QString(), {"设置", "好"},
        [this](int index) { alertViewClickedButtonAtIndex(kBluetoothOffAlertTag, index); }, 1);
    // The callback already passes kBluetoothOffAlertTag itself; the property only labels the alert
    // widget.
    if (alert) alert->setProperty("tag", kBluetoothOffAlertTag);
    return;
  }
  if (DeviceBook::disconnectAndClearFlags()) refreshDevices();
  // Read again after the reload; a serial without a device id starts no scan.
  const QString serial = section < m_deviceCount ? m_deviceArray.at(section).toMap().value("serial").toString() : QString();
  if (!serial.isEmpty()) DeviceBook::connectDevice(serial);
  // Emitted even when no serial was found, with type 5 and the tapped section.
  emit selectDeviceType(kDeviceRowType, section);
}

void LeftMenuView::alertViewClickedButtonAtIndex(int tag, int index) {
  // Only button 0 ("设置") of the Bluetooth-off alert gets past this; it is only logged.
  if (tag != kBluetoothOffAlertTag || index != 0) return;
  // There is no system Bluetooth page to open on this platform.
  qCInfo(lcUi).noquote() << "open" << kBluetoothSettingsURL << "(not available here)";
}

void LeftMenuView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QPixmap bg = Image::named("leftMenu_bg");
  // Without the picture, a flat dark fill is drawn instead.
  if (bg.isNull()) {
    p.fillRect(rect(), QColor(24, 24, 32));
    return;
  }
  // The picture is stretched to the menu's size, with 2-pixel margins passed to Image::resizable.
  p.drawPixmap(0, 0, Image::resizable(bg, size(), QMargins(2, 2, 2, 2)));
}
