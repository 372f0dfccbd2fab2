/*
 * Paints the bar's background and hairline and lays out the shown NavigationItem's widgets in one
 * row: left items, a stretch, the title, another stretch, then right items. showItem picks the
 * item and subscribes to its changed signal, so any edit to the item rebuilds the row. Each
 * rebuild first hands the previously shown widgets back to the item's hidden holder, so the bar
 * never keeps another item's widgets as its own children.
 */
#include "platform/ui/NavigationBar.h"

#include "platform/ui/NavigationItem.h"
#include "platform/ui/PlainText.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace platform {

NavigationBar::NavigationBar(QWidget* parent) : QWidget(parent) {
  setObjectName("navigationBar");
  setFixedHeight(kHeight);
  m_layout = new QHBoxLayout(this);
  // The 20-point top margin keeps the row out of the status-bar band, leaving 44 of the 64 points
  // for the items.
  m_layout->setContentsMargins(16, 20, 16, 0);
  m_layout->setSpacing(8);
  // One label is made here and reused; it is shown only when the item has title text and no title
  // view.
  m_titleLabel = PlainText::label(QString(), this);
  m_titleLabel->setObjectName("navigationTitle");
  m_titleLabel->setAlignment(Qt::AlignCenter);
  m_titleLabel->hide();
}

void NavigationBar::setBackgroundImage(const QPixmap& pm) {
  m_background = pm;
  update();
}

void NavigationBar::setShadowImage(const QPixmap& pm) {
  // Only whether the pixmap is empty is kept; the hairline is always a 1-point translucent black
  // line, never the pixmap's pixels.
  m_shadow = !pm.isNull();
  update();
}

void NavigationBar::setBarTintColor(const QColor& c) {
  m_tint = c;
  update();
}

void NavigationBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  if (!m_background.isNull()) {
    // A background image is stretched over the whole bar and wins over the tint colour.
    p.drawPixmap(rect(), m_background);
  } else {
    p.fillRect(rect(), m_tint);
  }
  if (m_shadow) p.fillRect(QRect(0, height() - 1, width(), 1), QColor(0, 0, 0, 60));
}

void NavigationBar::releaseWidgets() {
  for (auto& w : m_shown) {
    if (!w) continue;
    m_layout->removeWidget(w);
    w->hide();
    // The widgets go back to the item's hidden holder so they survive the rebuild; if the item is
    // already gone, they are left without a parent.
    w->setParent(m_item ? m_item->holder() : nullptr);
  }
  m_shown.clear();
  // Spacings and stretches are left in the layout after the widgets are removed; they are taken
  // out and deleted here.
  while (QLayoutItem* it = m_layout->takeAt(0)) {
    if (!it->widget()) delete it;
  }
  m_titleLabel->hide();
}

void NavigationBar::showItem(NavigationItem* item) {
  // Disconnecting first stops the earlier item's changed signal from rebuilding the bar.
  if (m_item) disconnect(m_item, nullptr, this, nullptr);
  // This must run before m_item changes, so the old item's widgets return to the old item's
  // holder.
  releaseWidgets();
  m_item = item;
  if (m_item) connect(m_item, &NavigationItem::changed, this, &NavigationBar::rebuild);
  rebuild();
}

void NavigationBar::rebuild() {
  releaseWidgets();
  if (!m_item) return;
  // Each placed widget is recorded in m_shown so that releaseWidgets can hand it back later.
  auto place = [this](QWidget* w) {
    w->setParent(this);
    m_layout->addWidget(w, 0, Qt::AlignVCenter);
    w->show();
    m_shown.append(w);
  };
  for (const auto& i : m_item->leftBarButtonItems()) {
    if (i.customView) {
      place(i.customView);
    } else {
      // A bar button item without a custom view only adds a gap of its fixedSpace.
      m_layout->addSpacing(i.fixedSpace);
    }
  }
  m_layout->addStretch(1);
  if (QWidget* tv = m_item->titleView()) {
    place(tv);
  } else if (!m_item->title().isEmpty()) {
    PlainText::set(m_titleLabel, m_item->title());
    m_layout->addWidget(m_titleLabel);
    m_titleLabel->show();
  }
  m_layout->addStretch(1);
  for (const auto& i : m_item->rightBarButtonItems()) {
    if (i.customView) {
      place(i.customView);
    } else {
      m_layout->addSpacing(i.fixedSpace);
    }
  }
}

}  // namespace platform
