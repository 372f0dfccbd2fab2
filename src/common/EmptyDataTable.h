#pragma once

#include <QString>

class QAbstractItemView;
class QLabel;

// The message a list shows in its middle while it has no rows.
class EmptyDataTable {
public:
  EmptyDataTable() = delete;

  // Row count 0: the message (white, body font, centred) over the whole list and no
  // separators. Otherwise: no message and single-line separators.
  static void tableViewDisplayWitMsg(QAbstractItemView* table, const QString& msg, unsigned rowCount);
  // The message label shown now (objectName "emptyDataMessage"), or null.
  static QLabel* backgroundView(const QAbstractItemView* table);
  // Whether the list draws its row separators.
  static bool showsSeparators(const QAbstractItemView* table);
};
