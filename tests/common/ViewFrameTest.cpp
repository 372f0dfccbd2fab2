/*
 * Checks ViewFrame's static helpers, which read or set one part of a widget's geometry and leave
 * the others alone. It also checks how EmptyDataTable switches a table between an empty-list
 * message and normal separators.
 */
#include "common/EmptyDataTable.h"
#include "common/ViewFrame.h"

#include <QLabel>
#include <QStandardItemModel>
#include <QTableView>
#include <QWidget>

#include <gtest/gtest.h>

TEST(ViewFrame, SettersChangeOneComponentAndKeepTheRest) {
  QWidget parent;
  QWidget v(&parent);
  v.setGeometry(10, 20, 30, 40);

  // The right edge here is left + width, unlike QRect::right(): with a width of 30, right 100 puts
  // the left edge at 70.
  ViewFrame::setRight(&v, 100);
  EXPECT_EQ(v.geometry(), QRect(70, 20, 30, 40));
  EXPECT_EQ(ViewFrame::right(&v), 100);
  ViewFrame::setBottom(&v, 100);
  EXPECT_EQ(v.geometry(), QRect(70, 60, 30, 40));
  EXPECT_EQ(ViewFrame::bottom(&v), 100);
  // A centre of 50 with width 30 puts the left edge at 35; with height 40, a centre y of 50 puts
  // the top at 30.
  ViewFrame::setCenterX(&v, 50);
  EXPECT_EQ(v.geometry(), QRect(35, 60, 30, 40));
  ViewFrame::setCenterY(&v, 50);
  EXPECT_EQ(v.geometry(), QRect(35, 30, 30, 40));
  EXPECT_EQ(ViewFrame::centerX(&v), 50);
  ViewFrame::setWidth(&v, 12);
  ViewFrame::setHeight(&v, 8);
  EXPECT_EQ(v.geometry(), QRect(35, 30, 12, 8));
  ViewFrame::setLeft(&v, 1);
  ViewFrame::setTop(&v, 2);
  EXPECT_EQ(v.geometry(), QRect(1, 2, 12, 8));
  // The add helpers change only their own part: left 1+4 = 5, top 2-2 = 0, width 12+3 = 15, height
  // 8+2 = 10.
  ViewFrame::leftAdd(&v, 4);
  ViewFrame::topAdd(&v, -2);
  ViewFrame::widthAdd(&v, 3);
  ViewFrame::heightAdd(&v, 2);
  EXPECT_EQ(v.geometry(), QRect(5, 0, 15, 10));
  ViewFrame::setOrigin(&v, {7, 9});
  ViewFrame::setSize(&v, {20, 21});
  EXPECT_EQ(ViewFrame::origin(&v), QPointF(7, 9));
  EXPECT_EQ(ViewFrame::size(&v), QSizeF(20, 21));
  EXPECT_EQ(ViewFrame::width(&v), 20);
  EXPECT_EQ(ViewFrame::height(&v), 21);
}

TEST(EmptyDataTable, MessageWhileEmptySeparatorsOtherwise) {
  QStandardItemModel model;
  QTableView table;
  table.setModel(&model);
  table.resize(300, 400);
  table.show();

  // A count of 0 puts a centred label behind the table and turns the grid off.
  EmptyDataTable::tableViewDisplayWitMsg(&table, QString::fromUtf8("没有搜索到Kelvor产品"), 0);
  QLabel* label = EmptyDataTable::backgroundView(&table);
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->text(), QString::fromUtf8("没有搜索到Kelvor产品"));
  EXPECT_EQ(label->alignment(), Qt::AlignCenter);
  EXPECT_EQ(label->geometry(), table.rect());
  EXPECT_FALSE(table.showGrid());
  EXPECT_FALSE(EmptyDataTable::showsSeparators(&table));
  table.resize(200, 100);
  EXPECT_EQ(label->geometry(), table.rect());  // still spread over the whole list

  // Calling it again while the table is empty reuses the one label named emptyDataMessage instead
  // of adding a second.
  EmptyDataTable::tableViewDisplayWitMsg(&table, "again", 0);
  EXPECT_EQ(table.findChildren<QLabel*>("emptyDataMessage").size(), 1);

  model.appendRow(new QStandardItem("Orbix-1"));
  // A nonzero count removes the label and brings the grid back.
  EmptyDataTable::tableViewDisplayWitMsg(&table, "again", 1);
  EXPECT_EQ(EmptyDataTable::backgroundView(&table), nullptr);
  EXPECT_TRUE(table.showGrid());
  EXPECT_TRUE(EmptyDataTable::showsSeparators(&table));
}
