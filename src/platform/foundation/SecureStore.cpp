/*
 * Keeps secrets in an in-memory map that serves every read, and mirrors writes and removals to the
 * system keyring through background jobs while the keyring backend is on. The first keyring error
 * turns the store to memory for the rest of the run. preload() reads keys from the keyring
 * asynchronously and runs its callback after the last answer.
 */
#include "platform/foundation/SecureStore.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/Scheduler.h"

#include <memory>

#ifdef KELVOR_HAVE_KEYCHAIN
#include <qt6keychain/keychain.h>
#endif

namespace platform {

namespace {
const char* kService = "Kelvor";
}

SecureStore& SecureStore::instance() {
  // Never deleted, so it stays usable until the process ends.
  static SecureStore* s = new SecureStore;
  return *s;
}

SecureStore::SecureStore() {
#ifdef KELVOR_HAVE_KEYCHAIN
  m_backend = qgetenv("KELVOR_SECURE_STORE") == "memory" ? Backend::Memory : Backend::Keyring;
#else
  m_backend = Backend::Memory;
#endif
}

void SecureStore::fallBackToMemory(const QString& why) {
  // Warns once: later failures find the backend already switched.
  if (m_backend == Backend::Memory) return;
  m_backend = Backend::Memory;
  qCWarning(lcPlatform).noquote() << "SecureStore: no system keyring (" + why + "), secrets kept in memory for this run";
}

std::optional<QString> SecureStore::value(const QString& key) const {
  auto it = m_values.find(key);
  if (it == m_values.end()) return std::nullopt;
  return *it;
}

void SecureStore::setValue(const QString& key, const QString& value) {
  m_values.insert(key, value);
#ifdef KELVOR_HAVE_KEYCHAIN
  if (m_backend != Backend::Keyring) return;
  auto* job = new QKeychain::WritePasswordJob(kService, this);
  job->setAutoDelete(true);
  job->setKey(key);
  job->setTextData(value);
  // A failed write leaves the value in memory; only the backend changes.
  connect(job, &QKeychain::Job::finished, this, [this](QKeychain::Job* j) {
    if (j->error() != QKeychain::NoError) fallBackToMemory(j->errorString());
  });
  job->start();
#endif
}

void SecureStore::remove(const QString& key) {
  m_values.remove(key);
#ifdef KELVOR_HAVE_KEYCHAIN
  if (m_backend != Backend::Keyring) return;
  auto* job = new QKeychain::DeletePasswordJob(kService, this);
  job->setAutoDelete(true);
  job->setKey(key);
  job->start();
#endif
}

void SecureStore::preload(const QStringList& keys, std::function<void()> done) {
#ifdef KELVOR_HAVE_KEYCHAIN
  if (m_backend == Backend::Keyring && !keys.isEmpty()) {
    // One counter is shared by all the reads: with three keys, done runs from the third answer.
    auto remaining = std::make_shared<int>(int(keys.size()));
    for (const QString& key : keys) {
      auto* job = new QKeychain::ReadPasswordJob(kService, this);
      job->setAutoDelete(true);
      job->setKey(key);
      connect(job, &QKeychain::Job::finished, this, [this, key, remaining, done](QKeychain::Job* j) {
        auto* read = static_cast<QKeychain::ReadPasswordJob*>(j);
        if (read->error() == QKeychain::NoError) {
          // A value set while the read was under way is not overwritten.
          if (!m_values.contains(key)) m_values.insert(key, read->textData());
        } else if (read->error() != QKeychain::EntryNotFound) {
          fallBackToMemory(read->errorString());
        }
        if (--*remaining > 0) return;
        // Stays false when any answer switched the store to memory.
        m_readFromKeyring = m_backend == Backend::Keyring;
        if (done) done();
      });
      job->start();
    }
    return;
  }
#endif
  Q_UNUSED(keys);
  // Posted, so done never runs inside preload itself.
  if (done) Scheduler::instance().post(std::move(done), this);
}

}  // namespace platform
