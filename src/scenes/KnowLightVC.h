#pragma once

#include "common/BaseViewController.h"

#include <QStringList>

class LightTypeCell;
class QScrollArea;

// "我的光源": the built-in scenes by their display names, in the built-in table's order; a tap
// opens the scene's detail page.
class KnowLightVC : public BaseViewController {
  Q_OBJECT
public:
  explicit KnowLightVC(QObject* parent = nullptr);

  const QStringList& lightTypeArr() const { return m_lightTypeArr; }
  QScrollArea* lightsTable() const { return m_lightsTable; }
  LightTypeCell* cellForRow(int row) const;
  // The row's tap: opens the detail page of that scene.
  void didSelectRow(int row);

  void leftButtonHandle(QObject* sender) override;

protected:
  void viewDidLoad() override;

private:
  QWidget* returnHeaderView(QWidget* parent);

  QStringList m_lightTypeArr;
  QScrollArea* m_lightsTable = nullptr;
  QList<LightTypeCell*> m_cells;
};
