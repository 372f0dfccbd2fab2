/*
 * Shows or hides an empty-list message on a list view. The message is one direct child label found
 * by object name, and the separator state is kept in a dynamic property that a table view also
 * mirrors in its grid. Each call deletes the previous label first, so messages never stack. An
 * event filter keeps a new label sized to the list as the list resizes.
 */
#include "common/EmptyDataTable.h"

#include "platform/ui/PlainText.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QLabel>
#include <QTableView>

namespace {
constexpr const char* kLabelName = "emptyDataMessage";
constexpr const char* kSeparatorProperty = "separatorStyle";  // "none" or "singleLine"
constexpr int kBodyFontSize = 17;

// Keeps the message spread over the list's whole area as the list is resized.
class FillParent : public QObject {
public:
  // The filter is parented to the label, so it goes away with the label. The geometry is set once
  // here because no resize may ever come.
  FillParent(QWidget* child, QWidget* parent) : QObject(child), m_child(child) {
    parent->installEventFilter(this);
    m_child->setGeometry(parent->rect());
  }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Resize) m_child->setGeometry(static_cast<QWidget*>(watched)->rect());
    // Returning false lets the resize still reach the list.
    return false;
  }

private:
  QWidget* m_child;
};

void setSeparators(QAbstractItemView* table, bool on) {
  table->setProperty(kSeparatorProperty, on ? "singleLine" : "none");
  // Only a QTableView has a grid; other item views just carry the property.
  if (auto* grid = qobject_cast<QTableView*>(table)) grid->setShowGrid(on);
}
}  // namespace

QLabel* EmptyDataTable::backgroundView(const QAbstractItemView* table) {
  // Only direct children are searched, so a like-named label deeper inside the list is not found.
  return table ? table->findChild<QLabel*>(kLabelName, Qt::FindDirectChildrenOnly) : nullptr;
}

bool EmptyDataTable::showsSeparators(const QAbstractItemView* table) {
  // A list that was never set has no property; its empty string is not "none", so it counts as
  // showing separators.
  return table && table->property(kSeparatorProperty).toString() != "none";
}

void EmptyDataTable::tableViewDisplayWitMsg(QAbstractItemView* table, const QString& msg, unsigned rowCount) {
  if (!table) return;
  // Deleting null does nothing; deleting the label also deletes its FillParent.
  delete backgroundView(table);
  if (rowCount == 0) {
    QLabel* label = platform::PlainText::label(msg, table);
    label->setObjectName(kLabelName);
    QFont font = label->font();
    font.setPixelSize(kBodyFontSize);
    label->setFont(font);
    label->setStyleSheet("color: white; background: transparent;");
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    // Taps pass through the label to the list beneath it.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    new FillParent(label, table);
    label->show();
    // Raised above the list's other children so the message is not hidden behind them.
    label->raise();
    setSeparators(table, false);
  } else {
    setSeparators(table, true);
  }
}
