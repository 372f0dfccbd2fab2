#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace platform {

// Secrets (password, session, tokens) kept out of the plain settings file. Reads are served
// from memory; writes go to memory at once and to the system keyring in the background when
// one is reachable. preload() fills memory from the keyring at start-up. Without a keyring
// (or with KELVOR_SECURE_STORE=memory) secrets live in memory for this run only.
class SecureStore : public QObject {
  Q_OBJECT
public:
  enum class Backend { Memory, Keyring };

  static SecureStore& instance();

  Backend backend() const { return m_backend; }
  std::optional<QString> value(const QString& key) const;
  void setValue(const QString& key, const QString& value);
  void remove(const QString& key);
  // Reads `keys` from the keyring into memory; `done` runs on the main thread when all answered.
  void preload(const QStringList& keys, std::function<void()> done = {});
  // True once a preload has had every answer from the keyring (a key found, or known to be
  // absent): what memory holds is then what the keyring holds. False without a keyring, or
  // while one has not answered, or after it failed.
  bool readFromKeyring() const { return m_readFromKeyring && m_backend == Backend::Keyring; }

private:
  SecureStore();
  void fallBackToMemory(const QString& why);

  Backend m_backend = Backend::Memory;
  bool m_readFromKeyring = false;
  QHash<QString, QString> m_values;
};

}  // namespace platform
