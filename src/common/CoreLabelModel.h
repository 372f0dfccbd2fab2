#pragma once

#include <QImage>
#include <QList>
#include <QRectF>

// One inline picture waiting to go into a CoreLabel's text: the picture with its bounds (x, y
// offset and size, in points) and the character position it belongs before, counted in the
// text as it was set.
class CoreLabelModel {
public:
  struct Attachment {
    QImage image;
    QRectF bounds;
  };

  static CoreLabelModel labelModelWithAttachment(const Attachment& attachment, qsizetype index);
  // Ascending by index; equal indexes keep no particular order.
  static QList<CoreLabelModel> sortLabelModels(QList<CoreLabelModel> models);

  Attachment attrString;
  qsizetype index = 0;
};
