/*
 * Checks the shared default NotificationCenter: an observer added under an owner QObject and an
 * exact, case-sensitive name gets the posted QVariant, goes when its owner is destroyed, and is
 * skipped within a post once an earlier handler has removed it or destroyed its owner. All tests
 * use the one process-wide center, each with a name of its own, and their owners are destroyed by
 * the end of each test.
 */
#include "platform/foundation/NotificationCenter.h"

#include <QVariantMap>

#include <gtest/gtest.h>

#include <memory>

using platform::NotificationCenter;

TEST(NotificationCenter, DeliversByExactNameWithTheObject) {
  auto& c = NotificationCenter::defaultCenter();
  QObject owner;
  QVariant got;
  int calls = 0;
  c.addObserver(&owner, "TurnOnInfo", [&](const QVariant& o) { got = o; ++calls; });
  // A name differing only in case does not match.
  c.post("turnoninfo", 1);
  EXPECT_EQ(calls, 0);
  c.post("TurnOnInfo", QVariantMap{{"batlevel", "80"}});
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(got.toMap().value("batlevel").toString(), "80");
}

TEST(NotificationCenter, ObserversGoWithTheirOwner) {
  auto& c = NotificationCenter::defaultCenter();
  int calls = 0;
  auto owner = std::make_unique<QObject>();
  c.addObserver(owner.get(), "refreshLeftMenu", [&](const QVariant&) { ++calls; });
  EXPECT_EQ(c.observerCount("refreshLeftMenu"), 1);
  // Destroying the owner alone removes its observer, with no call to removeObserver.
  owner.reset();
  c.post("refreshLeftMenu");
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(c.observerCount("refreshLeftMenu"), 0);
}

TEST(NotificationCenter, AnObserverRemovedDuringAPostIsNotCalled) {
  auto& c = NotificationCenter::defaultCenter();
  QObject first, second;
  int secondCalls = 0;
  // The test relies on observers running in the order added, so this removal happens before the
  // second is reached.
  c.addObserver(&first, "connectTimeOut", [&](const QVariant&) { c.removeObserver(&second); });
  c.addObserver(&second, "connectTimeOut", [&](const QVariant&) { ++secondCalls; });
  c.post("connectTimeOut");
  EXPECT_EQ(secondCalls, 0);
}

TEST(NotificationCenter, AnOwnerDestroyedByAHandlerDoesNotCrashTheRestOfThePost) {
  auto& c = NotificationCenter::defaultCenter();
  auto* doomed = new QObject;
  QObject survivor;
  int survivorCalls = 0;
  // The first handler deletes the owner of the next observer; that one must not run, while the
  // third, whose owner lives, still must.
  c.addObserver(&survivor, "didDisconnectedPeripheral", [&](const QVariant&) { delete doomed; });
  c.addObserver(doomed, "didDisconnectedPeripheral", [&](const QVariant&) { ADD_FAILURE(); });
  c.addObserver(&survivor, "didDisconnectedPeripheral", [&](const QVariant&) { ++survivorCalls; });
  c.post("didDisconnectedPeripheral");
  EXPECT_EQ(survivorCalls, 1);
}
