#pragma once

#include "platform/ui/NavigationItem.h"

#include <QPixmap>
#include <QPointer>
#include <QWidget>

class QHBoxLayout;
class QLabel;

namespace platform {



// The bar at the top of a navigation stack (64 points, status-bar band included). Shows the
// top screen's item: left items, title view (or title text), right items.
class NavigationBar : public QWidget {
  Q_OBJECT
public:
  static constexpr int kHeight = 64;
  explicit NavigationBar(QWidget* parent = nullptr);

  void setBackgroundImage(const QPixmap& pm);
  QPixmap backgroundImage() const { return m_background; }
  void setShadowImage(const QPixmap& pm);  // an empty pixmap removes the hairline
  bool hasShadow() const { return m_shadow; }
  void setBarTintColor(const QColor& c);

  void showItem(NavigationItem* item);
  NavigationItem* shownItem() const { return m_item; }

protected:
  void paintEvent(QPaintEvent*) override;

private:
  void rebuild();
  void releaseWidgets();
  QPixmap m_background;
  QColor m_tint = QColor(248, 248, 248);
  bool m_shadow = true;
  QPointer<NavigationItem> m_item;
  QHBoxLayout* m_layout = nullptr;
  QLabel* m_titleLabel = nullptr;
  QList<QPointer<QWidget>> m_shown;
};

}  // namespace platform
