// The local server's request fields: any form body is read into fields or refused with a
// reason, and every field value passes the server's single-value checks without surprises: a
// mobile number, password, whole number or text is only accepted in its stated shape, and an
// upload name comes back as a bare, safe file name (or nothing).
#include "FuzzSupport.h"
#include "devserver/RequestFields.h"

#include <QRegularExpression>

#include <cstdint>

using devserver::RequestFields;

namespace {

bool hasControl(const QString& s) {
  for (QChar c : s)
    if (c.unicode() < 0x20 || c.unicode() == 0x7f) return true;
  return false;
}

void checkValue(const QString& v) {
  static const QRegularExpression mobile("^1[0-9]{10}$");
  static const QRegularExpression password("^[A-Za-z0-9]{6,20}$");
  check(RequestFields::validMobile(v) == mobile.match(v).hasMatch());
  check(RequestFields::validNewPassword(v) == password.match(v).hasMatch());
  if (const auto n = RequestFields::wholeNumber(v)) {
    check(*n > -1000000000000000LL && *n < 1000000000000000LL);
    QString digits = v.trimmed();
    if (digits.startsWith('+') || digits.startsWith('-')) digits.remove(0, 1);
    check(digits.toLongLong() == (*n < 0 ? -*n : *n));
  }
  if (RequestFields::saneText(v, 64)) check(v.size() <= 64 && !hasControl(v));

  const QString base = RequestFields::safeBaseName(v);
  if (!base.isEmpty()) {
    for (QChar bad : {QChar('/'), QChar('\\'), QChar(':'), QChar('?'), QChar('#')}) check(!base.contains(bad));
    check(base != "." && base != ".." && base.size() <= 255 && !hasControl(base) && base == base.trimmed());
    check(RequestFields::safeBaseName(base) == base);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  setUpFuzzProcess();
  RequestFields::Fields fields;
  const auto refused =
      RequestFields::parseForm(QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size)), fields);
  if (refused) {
    check(!refused->isEmpty());
  } else {
    for (auto it = fields.cbegin(); it != fields.cend(); ++it) {
      check(!it.key().isEmpty() && it.value().size() <= RequestFields::kMaxFieldChars);
      checkValue(it.value());
    }
  }
  // The body's own text as one value too, so the checks see every shape the fuzzer makes.
  checkValue(QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size)));
  return 0;
}
