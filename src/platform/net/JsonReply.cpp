/*
 * Turns an HTTP status, Content-Type header and body into a Result, stopping at the first check
 * that fails and recording its kind, status and type in the HttpError. The value helpers read
 * numbers, texts and maps out of the QVariant tree that decoding produces.
 */
#include "platform/net/JsonReply.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <cmath>

namespace platform {

QString JsonReply::mimeType(const QByteArray& contentTypeHeader) {
  const int semi = contentTypeHeader.indexOf(';');
  // Only the part before any parameters is kept, trimmed and lowercased. For example, "
  // Application/JSON ;x" gives "application/json".
  const QByteArray type = (semi < 0 ? contentTypeHeader : contentTypeHeader.left(semi)).trimmed();
  return QString::fromLatin1(type).toLower();
}

JsonReply::Result JsonReply::decode(int status, const QByteArray& contentTypeHeader, const QByteArray& body,
                                    const QStringList& accepted, qint64 maxBytes) {
  Result r;
  // Status and content type are filled in first so that every failure reports them.
  r.error.status = status;
  r.error.contentType = mimeType(contentTypeHeader);
  // For example, 204 passes on, while 304 ends here as BadStatus.
  if (status < 200 || status > 299) {
    r.error.kind = HttpError::Kind::BadStatus;
    return r;
  }
  if (!accepted.isEmpty()) {
    const QString type = r.error.contentType;
    const bool fine = type.isEmpty() ? body.isEmpty() : accepted.contains(type, Qt::CaseInsensitive);
    if (!fine) {
      r.error.kind = HttpError::Kind::UnacceptableContentType;
      return r;
    }
  }
  // A maxBytes of zero or less means no cap.
  if (maxBytes > 0 && body.size() > maxBytes) {
    r.error.kind = HttpError::Kind::TooLarge;
    r.error.detail = QString("%1 bytes").arg(body.size());
    return r;
  }
  const QByteArray trimmed = body.trimmed();
  // An empty or null body succeeds with a null value.
  if (trimmed.isEmpty() || trimmed == "null") {
    r.ok = true;
    return r;
  }
  QJsonParseError parseError;
  const QJsonDocument doc = QJsonDocument::fromJson(trimmed, &parseError);
  if (parseError.error == QJsonParseError::NoError && (doc.isObject() || doc.isArray())) {
    r.ok = true;
    r.value = doc.isObject() ? QVariant(doc.object().toVariantMap()) : QVariant(doc.array().toVariantList());
    return r;
  }
  // A lone text, number or boolean is JSON, but not a reply anyone can read fields from.
  QJsonParseError wrapped;
  // Bracketing separates a lone valid value, such as 42 or "x" (since [42] parses), from text that
  // is not JSON at all. For the latter, the first parse error is reported.
  QJsonDocument::fromJson("[" + trimmed + "]", &wrapped);
  if (wrapped.error == QJsonParseError::NoError) {
    r.error.kind = HttpError::Kind::WrongShape;
    r.error.detail = "top level is not an object or array";
  } else {
    r.error.kind = HttpError::Kind::NotJson;
    r.error.detail = parseError.errorString();
  }
  return r;
}

bool JsonReply::isNumber(const QVariant& value) {
  switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
      return true;
    default:
      return false;
  }
}

bool JsonReply::numberEquals(const QVariant& value, qint64 n) {
  if (!isNumber(value)) return false;
  if (value.typeId() == QMetaType::Double) return value.toDouble() == double(n);
  // A negative n never matches an unsigned value, which avoids quint64(-1) wrapping around.
  if (value.typeId() == QMetaType::ULongLong) return n >= 0 && value.toULongLong() == quint64(n);
  return value.toLongLong() == n;
}

QVariantMap JsonReply::object(const QVariant& value) {
  return value.typeId() == QMetaType::QVariantMap ? value.toMap() : QVariantMap();
}

QString JsonReply::text(const QVariant& value) {
  if (value.typeId() == QMetaType::QString) return value.toString();
  if (!isNumber(value)) return QString();
  if (value.typeId() == QMetaType::Double) {
    const double d = value.toDouble();
    if (!std::isfinite(d)) return QString();
    // Whole doubles below 9e15 print without exponent or fraction. For example, 1.0e6 gives
    // "1000000", while 2.5 falls through to up to 17 significant digits.
    if (d == std::floor(d) && std::fabs(d) < 9.0e15) return QString::number(qint64(d));
    return QString::number(d, 'g', 17);
  }
  return value.toString();
}

}  // namespace platform
