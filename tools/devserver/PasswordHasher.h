#pragma once

#include <QByteArray>
#include <QString>

namespace devserver {

// Salted password hashes (PBKDF2-HMAC-SHA256). Only the salt, the iteration count and the
// derived key are ever stored; the password itself never reaches the database or the log.
class PasswordHasher {
public:
  static constexpr int kDefaultIterations = 100000;
  static constexpr int kSaltBytes = 16;
  static constexpr int kKeyBytes = 32;

  struct Hash {
    QByteArray salt;
    QByteArray key;
    int iterations = 0;
  };

  static Hash hash(const QString& password, int iterations = kDefaultIterations);
  static bool verify(const QString& password, const Hash& stored);
  // Fresh random bytes from the system's source, for salts, sessions and tokens.
  static QByteArray randomBytes(int count);
  // `count` random bytes as lowercase hex text.
  static QString randomToken(int count);
};

}  // namespace devserver
