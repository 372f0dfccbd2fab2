#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

class QLabel;

// One row of the manual device list: the advertised name (with "Orbix" shown as "ORBIX"), the
// mark "已添加" for a device the user has already stored, and the disclosure arrow.
class ManualConnectCell : public QWidget {
  Q_OBJECT
public:
  static int returnCellHeight() { return 48; }

  explicit ManualConnectCell(QWidget* parent = nullptr);

  // Fills the row; `storedSerials` are the serials in the user's registry.
  void setPeripheralName(const QString& name, const QStringList& storedSerials);
  QString peripheralName() const { return m_peripheralName; }

  QLabel* deviceLabel() const { return m_deviceLabel; }
  QLabel* existFlagLB() const { return m_existFlagLB; }
  QLabel* accesoryIcon() const { return m_accesoryIcon; }

private:
  QString m_peripheralName;
  QLabel* m_deviceLabel = nullptr;
  QLabel* m_existFlagLB = nullptr;
  QLabel* m_accesoryIcon = nullptr;
};
