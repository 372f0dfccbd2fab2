#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <optional>

namespace devserver {

// Reading what a client sends: the form fields of a request and the checks on single values.
// Plain functions of their input, so they can be tested and fuzzed on their own.
class RequestFields {
public:
  using Fields = QHash<QString, QString>;

  static constexpr int kMaxFieldChars = 4096;

  // Adds the fields of an "application/x-www-form-urlencoded" text ("a=1&b=%E4%BD%A0+x") to
  // `fields`. Gives the reason when the text is refused: not UTF-8, an empty name, a value over
  // kMaxFieldChars, one name with two different values.
  static std::optional<QString> parseForm(const QByteArray& encoded, Fields& fields);
  // One field already decoded from its encoding, checked the same way.
  static std::optional<QString> addField(const QByteArray& key, const QByteArray& value, Fields& fields);

  // "1" followed by ten digits.
  static bool validMobile(const QString& mobile);
  // 6 to 20 letters and digits.
  static bool validNewPassword(const QString& password);
  // The value as a whole number ("0123" → 123, surrounding blanks ignored); nothing otherwise.
  static std::optional<qint64> wholeNumber(const QString& text);
  // At most `maxChars` characters and no control characters.
  static bool saneText(const QString& text, int maxChars);
  // The bare file name a client gave for an upload: no scheme, host, folder, drive, query or
  // fragment ("http://h/a/b.jpg?x" → "b.jpg", "..\\..\\c.png" → "c.png"). Empty when nothing
  // usable is left ("", "dir/", "..", control characters, over 255 characters).
  static QString safeBaseName(const QString& name);
};

}  // namespace devserver
