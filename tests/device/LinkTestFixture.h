#pragma once

#include "device/CBCentralSignleton.h"
#include "platform/ble/SimulatedDevice.h"
#include "platform/ble/SimulatedWorld.h"
#include "platform/foundation/NotificationCenter.h"
#include "support/AppTestFixture.h"
#include "support/Hex.h"

#include <QObject>

// The link on the simulated backend, with every notification it posts recorded (name, object,
// virtual time). The world starts empty; each test puts the devices it needs in range.
class LinkTestFixture : public AppTestFixture {
protected:
  struct Post {
    QString name;
    QVariant object;
    qint64 atMs;
  };

  void SetUp() override {
    world().clear();
    settle();
    if (makeLinkFirst) {
      link = &CBCentralSignleton::shareCentralManagerSignleton();
      settle();  // the central reports its first state after creation
    }
    QObject::connect(&platform::NotificationCenter::defaultCenter(), &platform::NotificationCenter::posted, &recorder,
                     [this](const QString& name, const QVariant& object) {
                       posts.append({name, object, platform::Scheduler::instance().nowMs()});
                     });
  }

  static platform::SimulatedWorld& world() { return platform::SimulatedWorld::instance(); }
  static qint64 now() { return platform::Scheduler::instance().nowMs(); }

  QList<Post> posted(const QString& name) const {
    QList<Post> out;
    for (const Post& p : posts) {
      if (p.name == name) out.append(p);
    }
    return out;
  }
  int count(const QString& name) const { return int(posted(name).size()); }

  // Frames the device received that start with these bytes.
  static QList<platform::SimulatedDevice::Frame> framesStartingWith(const platform::SimulatedDevice* d, const QByteArray& head) {
    QList<platform::SimulatedDevice::Frame> out;
    for (const auto& f : d->receivedLog()) {
      if (f.bytes.startsWith(head)) out.append(f);
    }
    return out;
  }

  // Scans for the device's id and runs the clock until the connection, the unlock and the
  // status requests are over.
  void connectTo(platform::SimulatedDevice* d) {
    link->scanBLEDevice(d->id());
    advance(3000);
    ASSERT_TRUE(d->isConnected());
    ASSERT_EQ(link->activePeripheral()->identifier(), d->id());
  }

  // False for tests where the app makes the link itself (the launch sequence).
  bool makeLinkFirst = true;
  CBCentralSignleton* link = nullptr;
  QList<Post> posts;
  QObject recorder;
};
