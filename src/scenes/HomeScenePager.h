#pragma once

#include "platform/ui/PagingCore.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <functional>

class HomeCarouselModel;

// The carousel's transparent paging strip ("lightCollectionView"): one full-size page per
// scene, dragged sideways with the mouse or a finger, or turned by the wheel, a touchpad or the
// arrow keys, and settling on a whole page. It reports to the model what a paging collection
// view reports: a page about to be shown, the start of a movement, every scroll step while
// moving or settling, and the rest.
class HomeScenePager : public QWidget {
  Q_OBJECT
public:
  // Makes the page widget of a scene that is not downloaded yet (the download cell).
  using CellFactory = std::function<QWidget*(int page, QWidget* parent)>;

  static constexpr int kSettleMs = 300;
  static constexpr int kFrameMs = platform::PagingCore::kFrameMs;

  HomeScenePager(HomeCarouselModel* model, QWidget* parent);

  void setCellFactory(CellFactory factory) { m_cellFactory = std::move(factory); }
  // Rebuilds the pages from the model's counts; pages already on screen are not announced again.
  void reloadData();
  int pageCount() const { return m_pageCount; }
  // Only the pages on screen and their neighbours have a cell; null for any other.
  QWidget* cellForPage(int page) const;

  double contentOffset() const { return m_offset; }
  // Moves without a drag: no scroll steps and no rest are reported.
  void setContentOffset(double x, bool animated);
  bool isDragging() const { return m_core->isDragging(); }
  bool isSettling() const { return m_core->isSettling(); }

signals:
  // A page's cell is about to come on screen (before the model hears of it).
  void cellWillDisplay(int page, QWidget* cell);

protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  double pageWidth() const { return width(); }
  double maxOffset() const;
  void pressAt(double globalX, quint64 timestamp);
  bool moveTo(double globalX, quint64 timestamp);  // true once the gesture is a drag
  void release(double globalX, quint64 timestamp);
  void applyOffset(double x, bool report);
  void layoutCells();
  // Makes the cells of the pages on screen and of their neighbours, and lets the others go.
  void updateCells();
  QWidget* makeCell(int page);
  void updateVisiblePages(bool announce);
  void watch(QWidget* widget);

  HomeCarouselModel* m_model;
  CellFactory m_cellFactory;
  int m_pageCount = 0;
  QHash<int, QPointer<QWidget>> m_cells;
  QSet<int> m_visible;
  double m_offset = 0;

  bool m_pressed = false;
  double m_pressX = 0;
  quint64 m_pressTimestamp = 0;
  platform::PagingCore* m_core;
};
