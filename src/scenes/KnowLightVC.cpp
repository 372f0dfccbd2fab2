/*
 * Builds the light-source list page. On load it reads the scenes' "cnname" column from
 * SceneManager and lays out a header plus one LightTypeCell per name in a drag-scrollable column.
 * Each cell's click goes to didSelectRow with its row index, which pushes a LightDetailVC for that
 * row's index and name; the left button pops back. Rows and m_lightTypeArr share indices, so
 * cellForRow(i) and lightTypeArr().at(i) describe the same scene.
 */
#include "scenes/KnowLightVC.h"

#include "platform/ui/PlainText.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "platform/ui/DragScroll.h"
#include "scenes/LightDetailVC.h"
#include "scenes/LightTypeCell.h"
#include "scenes/SceneManager.h"

#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace platform;

namespace {
constexpr int SW = Window::kWidth;
constexpr int SH = Window::kHeight;
}  // namespace

KnowLightVC::KnowLightVC(QObject* parent) : BaseViewController(parent) {}

void KnowLightVC::viewDidLoad() {
  BaseViewController::viewDidLoad();
  view()->setObjectName("KnowLightVC");
  setTitleImage("nav_kelvor");
  // The order of this list is the row order; every row index used below points back into it.
  m_lightTypeArr = SceneManager::shareInstance().getColumnWhere("cnname");

  m_lightsTable = new QScrollArea(view());
  m_lightsTable->setObjectName("lightsTable");
  // Starts below the 44-point navigation bar and takes the rest of the screen.
  m_lightsTable->setGeometry(0, 44, SW, SH - 44);
  m_lightsTable->setFrameShape(QFrame::NoFrame);
  m_lightsTable->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_lightsTable->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The scroll area and the content widget inside its viewport are both transparent, so the page's
  // own background shows through.
  m_lightsTable->setStyleSheet("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }");
  auto* rows = new QWidget;
  auto* layout = new QVBoxLayout(rows);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(returnHeaderView(rows));
  for (int i = 0; i < m_lightTypeArr.size(); ++i) {
    auto* cell = new LightTypeCell(SW, rows);
    PlainText::set(cell->nameLabel(), m_lightTypeArr.at(i));
    // i is captured by value, so each cell reports its own row after the loop has moved on.
    connect(cell, &QPushButton::clicked, this, [this, i] { didSelectRow(i); });
    // A thin separator under each row, starting 20 points left of the edge (so from 0).
    cell->setStyleSheet(cell->styleSheet() + "LightTypeCell { border-bottom: 1px solid rgba(255, 255, 255, 40); }");
    layout->addWidget(cell);
    m_cells.append(cell);
  }
  // The stretch keeps the rows packed at the top when they do not fill the viewport.
  layout->addStretch(1);
  m_lightsTable->setWidget(rows);
  m_lightsTable->setWidgetResizable(true);
  DragScroll::enable(m_lightsTable);
  m_lightsTable->show();
}

QWidget* KnowLightVC::returnHeaderView(QWidget* parent) {
  auto* header = new QWidget(parent);
  header->setObjectName("headerView");
  header->setFixedSize(SW, 85);
  auto* title = new QLabel("我的光源", header);
  title->setObjectName("headerLabel");
  title->setGeometry(15, 45, 200, 20);
  title->setStyleSheet("color: white; font-size: 18px;");
  return header;
}

// QList::value gives null for a row out of range instead of asserting.
LightTypeCell* KnowLightVC::cellForRow(int row) const { return m_cells.value(row); }

void KnowLightVC::didSelectRow(int row) {
  if (row < 0 || row >= m_lightTypeArr.size()) return;
  NavigationController* nav = navigationController();
  if (!nav) return;
  auto* detail = new LightDetailVC;
  detail->setIndexRow(row);
  // The index is set before the name; setLightName is what fills the detail page.
  detail->setLightName(m_lightTypeArr.at(row));
  nav->pushViewController(detail, true);
}

void KnowLightVC::leftButtonHandle(QObject*) {
  if (NavigationController* nav = navigationController()) nav->popViewControllerAnimated(true);
}
