#pragma once

#include <QLabel>
#include <QPointer>
#include <QString>
#include <QWidget>

// One row of a device card: a title, a value on the right, the row arrow; or the red
// "删除设备" row. A tap emits tapped().
class CollecSubButtonCell : public QWidget {
  Q_OBJECT
public:
  static int returnCellHeight() { return 48; }

  explicit CollecSubButtonCell(QWidget* parent = nullptr);

  // A null text leaves the value as it is.
  void setContentWithStr(const QString& text);
  void setTitle(const QString& title);
  // The delete row: the centred red label instead of title, value and arrow.
  void setDeleteRow(bool on);

  QLabel* cellBgView() const { return m_cellBgView; }
  QLabel* accesoryIcon() const { return m_accesoryIcon; }
  QLabel* tipLabel() const { return m_tipLabel; }
  QLabel* statusLabel() const { return m_statusLabel; }
  QLabel* deleteLabel() const { return m_deleteLabel; }

signals:
  void tapped();

protected:
  void mouseReleaseEvent(QMouseEvent* event) override;

private:
  QLabel* m_cellBgView = nullptr;
  QLabel* m_accesoryIcon = nullptr;
  QLabel* m_tipLabel = nullptr;
  QLabel* m_statusLabel = nullptr;
  QLabel* m_deleteLabel = nullptr;
};
