#pragma once

#include <QList>
#include <QMetaType>
#include <QPolygonF>
#include <QString>

namespace platform {

// A machine-readable code found in a frame.
struct MetadataObject {
  enum class Type { QRCode };
  Type type = Type::QRCode;
  QString stringValue;
  QPolygonF corners;  // in the frame's pixels
};

}  // namespace platform

Q_DECLARE_METATYPE(platform::MetadataObject)
