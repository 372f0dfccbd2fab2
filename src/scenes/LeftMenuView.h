#pragma once

#include "scenes/LeftMenuViewCell.h"

#include <QList>
#include <QStringList>
#include <QVariantMap>
#include <QWidget>

class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

// The side menu the home screen slides in from the left: the signed-in user's devices from
// the registry with their connection pictures, the three fixed entries, and at its foot how
// the user signed in with "密码管理" and "退出登录". Choices go to the host as signals; a tap on
// a device that is not connected switches the link to it. It reloads its device rows on every
// "refreshLeftMenu".
class LeftMenuView : public QWidget {
  Q_OBJECT
public:
  // The codes the menu reports with selectLeftMenuType.
  enum Choice { ManageDevices = 0, KnowLight = 1, ManagePassword = 2, Logout = 3, AddDevice = 4 };
  static constexpr int kDeviceRowType = 5;
  static constexpr int kHeaderHeight = 44;
  static constexpr int kFooterHeight = 156;
  static constexpr int kRowHeight = 48;
  static constexpr int kRowGap = 12;
  static constexpr int kBluetoothOffAlertTag = 10;
  static constexpr int kLoginFontSize = 16;
  static constexpr const char* kBluetoothSettingsURL = "prefs:root=Bluetooth";

  LeftMenuView(const QRect& frame, QWidget* parent);
  ~LeftMenuView() override;

  // Rows again from the registry: every device, then the fixed entries.
  void refreshDevices();

  // The rows' records and texts: the devices, then the three fixed texts.
  const QList<QVariant>& deviceArray() const { return m_deviceArray; }
  QList<QVariantMap> devices() const;
  const QStringList& setingArr() const { return m_setingArr; }
  // Text of every row, top first.
  QStringList rowTexts() const;
  // Row `section` (devices first, then the fixed entries); null when there is none.
  LeftMenuViewCell* row(int section) const;
  QScrollArea* LeftMenuTable() const { return m_table; }
  QPushButton* managePwdButton() const { return m_managePwd; }
  QPushButton* logoutButton() const { return m_logout; }
  QLabel* loginLine() const { return m_loginLine; }

  // A tap on row `section`.
  void didSelectRow(int section);
  void managePwdAcion() { emit selectLeftMenuType(ManagePassword); }
  void LogoutAction() { emit selectLeftMenuType(Logout); }
  // The Bluetooth-off alert's answer.
  void alertViewClickedButtonAtIndex(int tag, int index);

  // The largest font size, at most `size`, in which `text` fits `width` on one line.
  static int fittingFontSize(const QString& text, int size, double width);

signals:
  void selectLeftMenuType(int type);
  void selectDeviceType(int type, int andIndex);

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  void customHeaderView();
  void customFooterView();
  void switchToDevice(int section);
  LeftMenuViewCell* cellAt(int section);

  QStringList m_setingArr;
  QList<QVariant> m_deviceArray;
  int m_deviceCount = 0;
  QScrollArea* m_table = nullptr;
  QWidget* m_rowsHost = nullptr;
  QVBoxLayout* m_rowsLayout = nullptr;
  QList<LeftMenuViewCell*> m_cells;
  QWidget* m_footer = nullptr;
  QLabel* m_loginLine = nullptr;
  QPushButton* m_managePwd = nullptr;
  QPushButton* m_logout = nullptr;
};
