#pragma once

#include "platform/net/HttpError.h"

#include <QByteArray>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

namespace platform {

// Acceptance and decoding of a server reply, kept apart from the transport so it can be tested
// and fuzzed on its own, plus the small readers every caller of the server needs.
class JsonReply {
public:
  struct Result {
    bool ok = false;
    // A JSON object → QVariantMap, an array → QVariantList; an empty body or JSON null → a
    // null QVariant (a reply that carries no object).
    QVariant value;
    HttpError error;
  };

  // Applies, in this order: status 200–299, the declared content type against `accepted`
  // (no type declared is only fine for an empty body; an empty list accepts any type), the
  // size cap, then JSON decoding. Bare texts, numbers and booleans are refused as WrongShape.
  static Result decode(int status, const QByteArray& contentTypeHeader, const QByteArray& body,
                       const QStringList& accepted, qint64 maxBytes);

  // "text/html; charset=UTF-8" → "text/html".
  static QString mimeType(const QByteArray& contentTypeHeader);

  // True only for a JSON number equal to n: the text "1" and the boolean true are not 1.
  static bool numberEquals(const QVariant& value, qint64 n);
  static bool isNumber(const QVariant& value);
  // The value as a dictionary; anything else gives an empty one.
  static QVariantMap object(const QVariant& value);
  // A text as it stands, a whole number in decimal; anything else (absent, null, object,
  // boolean) gives a null QString.
  static QString text(const QVariant& value);
};

}  // namespace platform
