/*
 * Turns form-encoded bodies into a name-to-value hash and checks single values with anchored
 * regular expressions. parseForm() splits on '&', turns '+' into a space, percent-decodes each
 * name and value, and hands both to addField(). The first bad field stops the parse, and the
 * fields added before it stay in the hash.
 */
#include "devserver/RequestFields.h"

#include <QRegularExpression>
#include <QStringDecoder>

namespace devserver {

std::optional<QString> RequestFields::addField(const QByteArray& key, const QByteArray& value, Fields& fields) {
  // One decoder reads both name and value, so hasError() reports a bad byte in either one.
  QStringDecoder utf8(QStringDecoder::Utf8);
  const QString k = utf8(key);
  const QString v = utf8(value);
  if (utf8.hasError()) return QString("请求格式错误：参数不是 UTF-8 文本");
  if (k.isEmpty()) return QString("请求格式错误：参数名为空");
  if (v.size() > kMaxFieldChars) return "请求格式错误：参数 " + k + " 过长";
  // A name repeated with the same value is accepted; a different value is refused.
  if (fields.contains(k) && fields.value(k) != v) return "请求格式错误：参数 " + k + " 重复";
  fields.insert(k, v);
  return std::nullopt;
}

std::optional<QString> RequestFields::parseForm(const QByteArray& encoded, Fields& fields) {
  auto decode = [](QByteArray part) { return QByteArray::fromPercentEncoding(part.replace('+', ' ')); };
  for (const QByteArray& pair : encoded.split('&')) {
    if (pair.isEmpty()) continue;  // "a=1&&b=2", a trailing "&"
    const qsizetype eq = pair.indexOf('=');
    const QByteArray key = eq < 0 ? pair : pair.left(eq);
    const QByteArray value = eq < 0 ? QByteArray() : pair.mid(eq + 1);
    if (auto why = addField(decode(key), decode(value), fields)) return why;
  }
  return std::nullopt;
}

bool RequestFields::validMobile(const QString& mobile) {
  static const QRegularExpression re("^1[0-9]{10}$");
  return re.match(mobile).hasMatch();
}

bool RequestFields::validNewPassword(const QString& password) {
  static const QRegularExpression re("^[A-Za-z0-9]{6,20}$");
  return re.match(password).hasMatch();
}

std::optional<qint64> RequestFields::wholeNumber(const QString& text) {
  static const QRegularExpression re("^[+-]?[0-9]{1,15}$");
  const QString t = text.trimmed();
  if (!re.match(t).hasMatch()) return std::nullopt;
  // There are at most 15 digits, so toLongLong cannot overflow; "+7" gives 7 and "-03" gives -3.
  return t.toLongLong();
}

bool RequestFields::saneText(const QString& text, int maxChars) {
  if (text.size() > maxChars) return false;
  for (QChar c : text)
    if (c.unicode() < 0x20 || c.unicode() == 0x7f) return false;
  return true;
}

QString RequestFields::safeBaseName(const QString& name) {
  QString base = name;
  // Query and fragment first: they may hold slashes of their own.
  if (const qsizetype cut = base.indexOf(QRegularExpression("[?#]")); cut >= 0) base.truncate(cut);
  // Scheme, host, folders and drive letters all end in one of these.
  const qsizetype last = std::max({base.lastIndexOf('/'), base.lastIndexOf('\\'), base.lastIndexOf(':')});
  base = base.mid(last + 1).trimmed();
  if (base.isEmpty() || base == "." || base == ".." || !saneText(base, 255)) return QString();
  return base;
}

}  // namespace devserver
