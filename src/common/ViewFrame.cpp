/*
 * Reads and sets one part of a widget's frame through x, y, width, height, move and resize,
 * rounding each set value to a whole unit. Each Add helper reads and then sets, so a step smaller
 * than half a unit can vanish: leftAdd(v, 0.4) at x 10 sets qRound(10.4) = 10.
 */
#include "common/ViewFrame.h"

#include <QWidget>

// Widgets place themselves on whole points; values are rounded to the nearest one.

double ViewFrame::left(const QWidget* v) { return v->x(); }
void ViewFrame::setLeft(QWidget* v, double x) { v->move(qRound(x), v->y()); }
double ViewFrame::top(const QWidget* v) { return v->y(); }
void ViewFrame::setTop(QWidget* v, double y) { v->move(v->x(), qRound(y)); }
double ViewFrame::right(const QWidget* v) { return v->x() + v->width(); }
// Uses the current width, so a widget should be resized before its right edge is set.
void ViewFrame::setRight(QWidget* v, double right) { v->move(qRound(right - v->width()), v->y()); }
double ViewFrame::bottom(const QWidget* v) { return v->y() + v->height(); }
void ViewFrame::setBottom(QWidget* v, double bottom) { v->move(v->x(), qRound(bottom - v->height())); }
double ViewFrame::width(const QWidget* v) { return v->width(); }
// A negative or rounded-down width clamps to zero.
void ViewFrame::setWidth(QWidget* v, double width) { v->resize(qMax(0, qRound(width)), v->height()); }
double ViewFrame::height(const QWidget* v) { return v->height(); }
void ViewFrame::setHeight(QWidget* v, double height) { v->resize(v->width(), qMax(0, qRound(height))); }
QPointF ViewFrame::origin(const QWidget* v) { return QPointF(v->pos()); }
// toPoint rounds each coordinate.
void ViewFrame::setOrigin(QWidget* v, const QPointF& origin) { v->move(origin.toPoint()); }
QSizeF ViewFrame::size(const QWidget* v) { return QSizeF(v->size()); }
void ViewFrame::setSize(QWidget* v, const QSizeF& size) {
  v->resize(qMax(0, qRound(size.width())), qMax(0, qRound(size.height())));
}
double ViewFrame::centerX(const QWidget* v) { return v->x() + v->width() / 2.0; }
// Uses the current width: a widget 41 wide centred on 100 moves to x = qRound(79.5) = 80.
void ViewFrame::setCenterX(QWidget* v, double x) { v->move(qRound(x - v->width() / 2.0), v->y()); }
double ViewFrame::centerY(const QWidget* v) { return v->y() + v->height() / 2.0; }
void ViewFrame::setCenterY(QWidget* v, double y) { v->move(v->x(), qRound(y - v->height() / 2.0)); }

void ViewFrame::leftAdd(QWidget* v, double dx) { setLeft(v, left(v) + dx); }
void ViewFrame::topAdd(QWidget* v, double dy) { setTop(v, top(v) + dy); }
void ViewFrame::widthAdd(QWidget* v, double dw) { setWidth(v, width(v) + dw); }
void ViewFrame::heightAdd(QWidget* v, double dh) { setHeight(v, height(v) + dh); }
