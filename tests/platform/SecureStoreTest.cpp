#include "platform/foundation/Scheduler.h"
#include "platform/foundation/SecureStore.h"

#include <gtest/gtest.h>

using platform::SecureStore;

TEST(SecureStore, MemoryBackendKeepsValuesAndRemovals) {
  auto& s = SecureStore::instance();
  EXPECT_EQ(s.backend(), SecureStore::Backend::Memory);  // tests never touch a real keyring
  EXPECT_FALSE(s.value("session").has_value());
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
  platform::Scheduler::instance().advance(0);
  EXPECT_TRUE(done);
}
