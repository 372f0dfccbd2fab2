#pragma once

#include "platform/ui/BarButtonItem.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

namespace platform {

// What a screen shows in the navigation bar while it is on top. The item owns the widgets
// given to it (they are deleted with the item even while the bar displays them).
class NavigationItem : public QObject {
  Q_OBJECT
public:
  explicit NavigationItem(QObject* parent = nullptr);
  ~NavigationItem() override;

  QString title() const { return m_title; }
  void setTitle(const QString& t);
  QWidget* titleView() const { return m_titleView; }
  void setTitleView(QWidget* view);
  QList<BarButtonItem> leftBarButtonItems() const { return m_left; }
  QList<BarButtonItem> rightBarButtonItems() const { return m_right; }
  void setLeftBarButtonItems(const QList<BarButtonItem>& items);
  void setRightBarButtonItems(const QList<BarButtonItem>& items);
  void setLeftBarButtonItem(const BarButtonItem& item) { setLeftBarButtonItems({item}); }
  void setRightBarButtonItem(const BarButtonItem& item) { setRightBarButtonItems({item}); }
  bool hidesBackButton() const { return m_hidesBackButton; }
  void setHidesBackButton(bool h) { m_hidesBackButton = h; emit changed(); }

  // A hidden parent for the item's widgets while the bar does not show them.
  QWidget* holder();

signals:
  void changed();

private:
  void adopt(QWidget* w);
  QString m_title;
  QPointer<QWidget> m_titleView;
  QList<BarButtonItem> m_left, m_right;
  QList<QPointer<QWidget>> m_owned;
  QWidget* m_holder = nullptr;
  bool m_hidesBackButton = false;
};

}  // namespace platform
