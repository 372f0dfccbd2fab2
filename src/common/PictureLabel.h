#pragma once

#include <QRect>
#include <QString>

class QLabel;
class QWidget;

// A picture view: a label named `name` at `frame` in `parent`, its picture scaled to fill it.
class PictureLabel {
public:
  PictureLabel() = delete;

  // An empty `picture` leaves the label without one (to be filled or styled later).
  static QLabel* make(QWidget* parent, const QString& name, const QRect& frame, const QString& picture = QString());
};
