/*
 * Derives and checks PBKDF2-HMAC-SHA256 password keys with Qt's digestor, and draws salts and
 * tokens from the system random generator. hash() takes a fresh salt on each call, so two hashes
 * of one password differ. verify() recomputes the key from the stored salt, count and key length,
 * then compares every byte without stopping early.
 */
#include "devserver/PasswordHasher.h"

#include <QPasswordDigestor>
#include <QRandomGenerator>

namespace devserver {

QByteArray PasswordHasher::randomBytes(int count) {
  QByteArray out(count, '\0');
  QRandomGenerator* rng = QRandomGenerator::system();
  for (int i = 0; i < count; ++i) out[i] = char(rng->bounded(256));
  return out;
}

// Each byte becomes two hex digits, so a count of 16 gives a 32-character token.
QString PasswordHasher::randomToken(int count) { return QString::fromLatin1(randomBytes(count).toHex()); }

PasswordHasher::Hash PasswordHasher::hash(const QString& password, int iterations) {
  Hash h;
  h.salt = randomBytes(kSaltBytes);
  // A count of zero or less is raised to 1, because verify() refuses stored counts below 1.
  h.iterations = qMax(1, iterations);
  h.key = QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, password.toUtf8(), h.salt,
                                             h.iterations, kKeyBytes);
  return h;
}

bool PasswordHasher::verify(const QString& password, const Hash& stored) {
  if (stored.salt.isEmpty() || stored.key.isEmpty() || stored.iterations < 1) return false;
  const QByteArray key = QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, password.toUtf8(),
                                                            stored.salt, stored.iterations, stored.key.size());
  if (key.size() != stored.key.size()) return false;
  // Constant-time comparison: the time taken says nothing about how much of the key matched.
  unsigned char diff = 0;
  for (int i = 0; i < key.size(); ++i) diff |= (unsigned char)(key[i] ^ stored.key[i]);
  return diff == 0;
}

}  // namespace devserver
