/*
 * Builds a QLabel with a name and a frame in its parent, its named picture scaled to fill it; an
 * empty name sets no pixmap.
 */
#include "common/PictureLabel.h"

#include "platform/ui/Image.h"

#include <QLabel>

QLabel* PictureLabel::make(QWidget* parent, const QString& name, const QRect& frame, const QString& picture) {
  auto* v = new QLabel(parent);
  v->setObjectName(name);
  v->setGeometry(frame);
  v->setScaledContents(true);
  if (!picture.isEmpty()) v->setPixmap(platform::Image::named(picture));
  return v;
}
