/*
 * Tests the SecureStore singleton: plain tests run on the in-memory backend, where values, empty
 * values and removals are kept, and preload still calls back once the scheduler runs. With
 * keychain support, one test asks for the keyring backend with no reachable session bus and checks
 * that secrets set meanwhile stay readable as the store falls back to memory.
 */
#include "platform/foundation/Scheduler.h"
#include "platform/foundation/SecureStore.h"

#include "support/AppTestFixture.h"

#include <gtest/gtest.h>

using platform::SecureStore;

TEST(SecureStore, MemoryBackendKeepsValuesAndRemovals) {
  auto& s = SecureStore::instance();
  EXPECT_EQ(s.backend(), SecureStore::Backend::Memory);  // tests never touch a real keyring
  EXPECT_FALSE(s.value("session").has_value());
  // An empty string is stored as a value, so value() is present, not absent.
  s.setValue("session", "");
  ASSERT_TRUE(s.value("session").has_value());  // "" is a value
  EXPECT_EQ(*s.value("session"), "");
  s.setValue("session", "abc");
  EXPECT_EQ(*s.value("session"), "abc");
  s.remove("session");
  EXPECT_FALSE(s.value("session").has_value());
}

TEST(SecureStore, PreloadAnswersEvenWithoutAKeyring) {
  bool done = false;
  SecureStore::instance().preload({"Password", "session"}, [&] { done = true; });
  // advance(0) runs the tasks due now without moving virtual time; done is checked only after
  // that.
  platform::Scheduler::instance().advance(0);
  EXPECT_TRUE(done);
}

#ifdef KELVOR_HAVE_KEYCHAIN
class SecureStoreKeyring : public AppTestFixture {};

TEST_F(SecureStoreKeyring, WithoutAReachableKeyringSecretsStayUsableInMemory) {
  // Each test runs in its own process, so the store is created here with the keyring backend;
  // this machine runs no keyring service.
  qputenv("KELVOR_SECURE_STORE", "keyring");
  // Points the session bus at a socket that does not exist, so no keyring can answer.
  qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/kelvor-test-bus");
  auto& s = SecureStore::instance();
  bool loaded = false;
  s.preload({"Password", "session"}, [&] { loaded = true; });
  // Set while preload is still pending; it must still read back as "abc" after the fallback.
  s.setValue("session", "abc");
  const bool answered = waitFor([&] { return loaded; }, 20000);
  EXPECT_TRUE(answered);
  EXPECT_EQ(s.value("session").value_or(QString()), "abc");
  // The switch to memory comes only after the keyring fails, so it is awaited rather than checked
  // at once.
  EXPECT_TRUE(waitFor([&] { return s.backend() == SecureStore::Backend::Memory; }, 20000));
  s.setValue("Password", "pw");
  EXPECT_EQ(s.value("Password").value_or(QString()), "pw");
}
#endif
