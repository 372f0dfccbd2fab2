#pragma once

#include <QList>
#include <QPointer>
#include <QStringList>
#include <QVariantMap>
#include <QWidget>

class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

// The side menu the home screen slides in from the left: the signed-in user's devices from
// the registry with their connection pictures, the three fixed entries, and at its foot how
// the user signed in with "密码管理" and "退出登录". Choices go to the host as signals. It
// reloads its device rows on every "refreshLeftMenu".
//
// Kept to what the home screen needs for now: device rows show the devices but switching
// devices from the menu comes with the menu's own work.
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

  LeftMenuView(const QRect& frame, QWidget* parent);

  // Rows again from the registry: every device, then the fixed entries.
  void refreshDevices();

  QList<QVariantMap> devices() const { return m_devices; }
  const QStringList& setingArr() const { return m_setingArr; }
  // Text of every row, top first.
  QStringList rowTexts() const;
  // Row `section` (devices first, then the fixed entries); null when there is none.
  QPushButton* row(int section) const;
  QPushButton* managePwdButton() const { return m_managePwd; }
  QPushButton* logoutButton() const { return m_logout; }
  QLabel* loginLine() const { return m_loginLine; }

  void managePwdAcion() { emit selectLeftMenuType(ManagePassword); }
  void LogoutAction() { emit selectLeftMenuType(Logout); }

signals:
  void selectLeftMenuType(int type);
  void selectDeviceType(int type, int andIndex);

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  void customHeaderView();
  void customFooterView();
  QPushButton* makeRow(const QString& text, int section, bool device, bool connected);

  QStringList m_setingArr;
  QList<QVariantMap> m_devices;
  QScrollArea* m_table = nullptr;
  QWidget* m_rowsHost = nullptr;
  QVBoxLayout* m_rowsLayout = nullptr;
  QList<QPointer<QPushButton>> m_rows;
  QWidget* m_footer = nullptr;
  QLabel* m_loginLine = nullptr;
  QPushButton* m_managePwd = nullptr;
  QPushButton* m_logout = nullptr;
};
