/*
 * Splits packaging text at its single key, then at its single dash, into a model word and a device
 * id. Any word other than the bare model or the model plus two characters, or a short id, leaves
 * the Parsed result's serial null.
 */
#include "device/ProductQrFormat.h"

#include <QStringList>

namespace {
const QString kKey = QStringLiteral("serialnum=");
const QString kModel = QStringLiteral("Orbix");
}  // namespace

ProductQrFormat::Result ProductQrFormat::parse(const QString& text) {
  Result result;
  const QStringList pieces = text.split(kKey, Qt::KeepEmptyParts, Qt::CaseSensitive);
  if (pieces.size() != 2) {
    result.outcome = Result::Outcome::NotProductCode;
    return result;
  }
  const QStringList parts = pieces[1].split(QLatin1Char('-'), Qt::KeepEmptyParts, Qt::CaseSensitive);
  if (parts.size() != 2) {
    result.outcome = Result::Outcome::MisnamedCode;
    return result;
  }
  result.outcome = Result::Outcome::Parsed;
  const QString& word = parts[0];
  const QString& deviceId = parts[1];
  if (deviceId.size() < kDeviceIdLength) return result;
  // A bare model word gets the default version: the id "A1B2C3D4E5F6" becomes "A1B2C3D4E5F60105".
  if (word.size() == 5) {
    if (word == kModel) result.serial = deviceId + QStringLiteral("0105");
  } else if (word.size() == 7) {
    if (word.left(5) == kModel) result.serial = deviceId + QStringLiteral("01") + word.mid(5);
  }
  return result;
}
