#pragma once

#include <QPointF>
#include <QSizeF>

class QWidget;

// Reads and sets one component of a view's frame (in points, relative to its parent); every
// setter keeps the other components. right/bottom setters move the view, never resize it.
class ViewFrame {
public:
  ViewFrame() = delete;

  static double left(const QWidget* v);
  static void setLeft(QWidget* v, double x);
  static double top(const QWidget* v);
  static void setTop(QWidget* v, double y);
  static double right(const QWidget* v);
  static void setRight(QWidget* v, double right);
  static double bottom(const QWidget* v);
  static void setBottom(QWidget* v, double bottom);
  static double width(const QWidget* v);
  static void setWidth(QWidget* v, double width);
  static double height(const QWidget* v);
  static void setHeight(QWidget* v, double height);
  static QPointF origin(const QWidget* v);
  static void setOrigin(QWidget* v, const QPointF& origin);
  static QSizeF size(const QWidget* v);
  static void setSize(QWidget* v, const QSizeF& size);
  static double centerX(const QWidget* v);
  static void setCenterX(QWidget* v, double x);
  static double centerY(const QWidget* v);
  static void setCenterY(QWidget* v, double y);

  static void leftAdd(QWidget* v, double dx);
  static void topAdd(QWidget* v, double dy);
  static void widthAdd(QWidget* v, double dw);
  static void heightAdd(QWidget* v, double dh);
};
