/*
 * Holds what a screen shows in the bar: its title, title view and left and right bar items. Each
 * setter emits changed, so a bar that is showing the item rebuilds. Each widget handed in is
 * recorded once and, if it has no parent, is parked in a lazily made hidden holder; the destructor
 * deletes them all.
 */
#include "platform/ui/NavigationItem.h"

namespace platform {

NavigationItem::NavigationItem(QObject* parent) : QObject(parent) {}

NavigationItem::~NavigationItem() {
  // Widgets that were already deleted elsewhere read as null here, and deleting null does nothing.
  for (auto& w : m_owned) delete w.data();
  delete m_holder;
}

QWidget* NavigationItem::holder() {
  if (!m_holder) {
    m_holder = new QWidget;
    m_holder->hide();
  }
  return m_holder;
}

void NavigationItem::adopt(QWidget* w) {
  if (!w) return;
  for (auto& o : m_owned)
    if (o == w) return;
  m_owned.append(w);
  // A widget that already has a parent keeps it, but the item still deletes it.
  if (!w->parentWidget()) w->setParent(holder());
}

void NavigationItem::setTitle(const QString& t) {
  m_title = t;
  emit changed();
}

void NavigationItem::setTitleView(QWidget* view) {
  m_titleView = view;
  adopt(view);
  emit changed();
}

void NavigationItem::setLeftBarButtonItems(const QList<BarButtonItem>& items) {
  m_left = items;
  for (const auto& i : items) adopt(i.customView);
  emit changed();
}

void NavigationItem::setRightBarButtonItems(const QList<BarButtonItem>& items) {
  m_right = items;
  for (const auto& i : items) adopt(i.customView);
  emit changed();
}

}  // namespace platform
