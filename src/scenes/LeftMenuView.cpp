#include "scenes/LeftMenuView.h"

#include "app/AppConfig.h"
#include "device/FMDBManager.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Image.h"
#include "platform/ui/PlainText.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <qdrawutil.h>

using namespace platform;

namespace {
// A picture stretched over a button with its 2-point edges kept (4 pixels of the 2x artwork).
QString stretchedBackground(const char* picture) {
  return QString("border-image: url(%1) 4 4 4 4 stretch stretch;").arg(Image::resourcePath(picture));
}

QPushButton* plainButton(const QString& text, const char* picture, QWidget* parent) {
  auto* b = new QPushButton(parent);
  b->setFocusPolicy(Qt::NoFocus);
  b->setCursor(Qt::PointingHandCursor);
  b->setStyleSheet(QString("QPushButton { %1 color: white; font-size: 14px; text-align: left; padding-left: 25px; }"
                           "QPushButton:pressed { background: rgba(255, 255, 255, 102); }")
                       .arg(stretchedBackground(picture)));
  b->setText(PlainText::capped(text));
  return b;
}
}  // namespace

LeftMenuView::LeftMenuView(const QRect& frame, QWidget* parent) : QWidget(parent) {
  setObjectName("leftView");
  setGeometry(frame);
  setAttribute(Qt::WA_StyledBackground, false);

  m_table = new QScrollArea(this);
  m_table->setObjectName("LeftMenuTable");
  m_table->setFrameShape(QFrame::NoFrame);
  m_table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_table->setStyleSheet("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }");
  m_table->setGeometry(0, kHeaderHeight, width(), height() - kHeaderHeight - kFooterHeight);
  m_rowsHost = new QWidget;
  m_rowsLayout = new QVBoxLayout(m_rowsHost);
  m_rowsLayout->setContentsMargins(0, 0, 0, 0);
  m_rowsLayout->setSpacing(kRowGap);
  m_table->setWidget(m_rowsHost);
  m_table->setWidgetResizable(true);

  customFooterView();
  customHeaderView();
  m_setingArr = {"添加新的设备", "管理我的设备", "了解我的光源"};

  NotificationCenter::defaultCenter().addObserver(this, "refreshLeftMenu", [this](const QVariant&) { refreshDevices(); });
  refreshDevices();
}

void LeftMenuView::customHeaderView() {
  auto* header = new QWidget(this);
  header->setGeometry(0, 0, width(), kHeaderHeight);
  QLabel* title = PlainText::label("我的Kelvor", header);
  title->setObjectName("menuTitle");
  title->setGeometry(25, 12, width() - 40, 20);
  title->setStyleSheet("color: white; font-size: 18px;");
}

void LeftMenuView::customFooterView() {
  const int w = width();
  m_footer = new QWidget(this);
  m_footer->setObjectName("menuFooter");
  m_footer->setGeometry(0, height() - kFooterHeight, w, kFooterHeight);

  m_loginLine = PlainText::label(QString(), m_footer);
  m_loginLine->setObjectName("loginLine");
  m_loginLine->setGeometry(25, 12, w - 40, 20);
  m_loginLine->setStyleSheet("color: white; font-size: 16px;");

  m_managePwd = plainButton("密码管理", "left_menu_btn_bg", m_footer);
  m_managePwd->setObjectName("managePwdButton");
  m_managePwd->setGeometry(0, 12, w, kRowHeight);
  connect(m_managePwd, &QPushButton::clicked, this, [this] { managePwdAcion(); });
  m_logout = plainButton("退出登录", "left_menu_btn_bg", m_footer);
  m_logout->setObjectName("logoutButton");
  m_logout->setGeometry(0, 72, w, kRowHeight);
  connect(m_logout, &QPushButton::clicked, this, [this] { LogoutAction(); });

  // How the user signed in, fixed when the menu is made.
  switch (AppConfig::shareInstance().getLoginType()) {
    case 1: {
      const QString mobile = UserDefaults::standard().string("Mobile");
      PlainText::set(m_loginLine, mobile.isEmpty() ? QString("您正在使用手机登录") : QString("您正在使用%1登录").arg(mobile));
      // The line sits just above the footer, below a shorter list.
      m_loginLine->setParent(this);
      m_loginLine->setGeometry(25, height() - kFooterHeight - 20, w - 40, 20);
      m_table->setGeometry(0, kHeaderHeight, w, height() - kHeaderHeight - kFooterHeight - 24);
      break;
    }
    case 2:
    case 3:
      PlainText::set(m_loginLine, AppConfig::shareInstance().getLoginType() == 2 ? "您正在使用微博登录" : "您正在使用微信登录");
      m_managePwd->hide();
      m_logout->move(0, 44);
      break;
    default:
      break;
  }
  m_footer->raise();
}

QPushButton* LeftMenuView::makeRow(const QString& text, int section, bool device, bool connected) {
  QPushButton* row = plainButton(text, "leftMenu_cellBg", m_rowsHost);
  row->setObjectName("LeftMenuViewCell");
  row->setProperty("section", section);
  row->setFixedHeight(kRowHeight);
  if (device) {
    auto* icon = new QLabel(row);
    icon->setObjectName("BleConnectImg");
    icon->setGeometry(width() - 30, 15, 18, 18);
    icon->setScaledContents(true);
    const char* picture = connected ? "left_ble_connect" : "left_ble_unconnect";
    icon->setPixmap(Image::named(picture));
    icon->setProperty("picture", QString(picture));
    row->setCursor(Qt::ArrowCursor);
  }
  return row;
}

void LeftMenuView::refreshDevices() {
  // Rows go later, not now: the tap being handled may be one of theirs.
  for (const QPointer<QPushButton>& row : m_rows) {
    if (!row) continue;
    m_rowsLayout->removeWidget(row);
    row->hide();
    row->deleteLater();
  }
  m_rows.clear();
  m_devices = FMDBManager::shareInstance().returnAllDevicesFromFMDB();
  int section = 0;
  for (const QVariantMap& d : m_devices) {
    QPushButton* row = makeRow(d.value("name").toString(), section++, true, d.value("isConnect").toString() == "1");
    m_rowsLayout->addWidget(row);
    m_rows.append(row);
  }
  const int codes[] = {AddDevice, ManageDevices, KnowLight};
  for (int i = 0; i < m_setingArr.size(); ++i) {
    QPushButton* row = makeRow(m_setingArr.at(i), section++, false, false);
    const int code = codes[i];
    connect(row, &QPushButton::clicked, this, [this, code] { emit selectLeftMenuType(code); });
    m_rowsLayout->addWidget(row);
    m_rows.append(row);
  }
  m_rowsLayout->addStretch(1);
  // Only one trailing stretch: drop the ones earlier reloads left behind.
  for (int i = m_rowsLayout->count() - 2; i >= 0; --i) {
    QLayoutItem* item = m_rowsLayout->itemAt(i);
    if (item->spacerItem()) delete m_rowsLayout->takeAt(i);
  }
}

QStringList LeftMenuView::rowTexts() const {
  QStringList texts;
  for (const QPointer<QPushButton>& row : m_rows)
    if (row) texts << row->text();
  return texts;
}

QPushButton* LeftMenuView::row(int section) const {
  if (section < 0 || section >= m_rows.size()) return nullptr;
  return m_rows.at(section);
}

void LeftMenuView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QPixmap bg = Image::named("leftMenu_bg");
  if (bg.isNull()) {
    p.fillRect(rect(), QColor(24, 24, 32));
    return;
  }
  qDrawBorderPixmap(&p, rect(), QMargins(4, 4, 4, 4), bg);
}
