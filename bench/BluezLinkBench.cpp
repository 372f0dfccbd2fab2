// The Bluetooth road from the start of a scan to the light's acknowledgement of the first
// change-light frame: scan, connect, discover the three services and their characteristics,
// notifications on, the access code, then the change-light frame as soon as the light accepted
// the code. Measured on the QtBluetooth backend against the BlueZ stand-in (a private bus, a
// mock bluetoothd in Python), against the same road on the simulated backend as the reference,
// with the stand-in's modelled radio timing set to the simulated devices' (100 ms until the
// advertisement is heard, 15 ms per answer), so the difference is what the real stack costs.
#include "platform/ble/CentralManager.h"
#include "platform/ble/GattCharacteristic.h"
#include "platform/ble/GattService.h"
#include "platform/ble/Peripheral.h"
#include "platform/ble/QtCentralManager.h"
#include "platform/ble/SimulatedCentralManager.h"
#include "platform/ble/SimulatedDevice.h"
#include "platform/ble/SimulatedWorld.h"
#include "support/BluezStandIn.h"
#include "support/IsolatedHome.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <memory>

using namespace platform;

namespace {
constexpr const char* kLightId = "A1B2C3D4E5F6";
const QList<QBluetoothUuid> kServices{QBluetoothUuid(quint16(0xFFE0)), QBluetoothUuid(quint16(0xFFE5)),
                                      QBluetoothUuid(quint16(0xFFF0))};

GattCharacteristic* find(Peripheral* p, quint16 uuid) {
  for (GattService* s : p->services()) {
    for (GattCharacteristic* c : s->characteristics()) {
      if (c->uuid() == QBluetoothUuid(uuid)) return c;
    }
  }
  return nullptr;
}

bool runUntil(const std::function<bool()>& done, int timeoutMs) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > timeoutMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return true;
}

// One trip along the road on a powered-on central; the peripheral stays connected.
bool road(CentralManager* central, Peripheral*& peripheral) {
  QObject ctx;
  bool acknowledged = false;
  int characteristicsLeft = 0;
  auto onPeripheral = [&](Peripheral* p) {
    QObject::connect(p, &Peripheral::didDiscoverServices, &ctx, [&, p](const QString&) {
      characteristicsLeft = int(p->services().size());
      for (GattService* s : p->services()) p->discoverCharacteristics(s);
    });
    QObject::connect(p, &Peripheral::didDiscoverCharacteristics, &ctx, [&, p](GattService*, const QString&) {
      if (--characteristicsLeft == 0) p->setNotifyValue(true, find(p, 0xFFE4));
    });
    QObject::connect(p, &Peripheral::didUpdateNotificationState, &ctx, [p](GattCharacteristic*, const QString&) {
      p->writeValue(QByteArray::fromHex("F1063F") + SimulatedDevice::factoryAccessCode(), find(p, 0xFFE9),
                    Peripheral::WriteType::WithoutResponse);
    });
    QObject::connect(p, &Peripheral::didUpdateValue, &ctx, [&, p](GattCharacteristic* c, const QString&) {
      if (c->value() == QByteArray::fromHex("F2023F01")) {
        p->writeValue(QByteArray::fromHex("F10F1F646464642814281464646464" "0164"), find(p, 0xFFE9),
                      Peripheral::WriteType::WithoutResponse);
      } else if (c->value().startsWith(QByteArray::fromHex("F2021F01"))) {
        acknowledged = true;
      }
    });
  };
  QObject::connect(central, &CentralManager::didDiscoverPeripheral, &ctx, [&](Peripheral* p, const QVariantMap&, int) {
    if (p->name() != QString("Orbix-") + kLightId) return;
    central->stopScan();
    peripheral = p;
    onPeripheral(p);
    central->connectPeripheral(p);
  });
  QObject::connect(central, &CentralManager::didConnectPeripheral, &ctx,
                   [](Peripheral* p) { p->discoverServices(kServices); });
  central->scanForPeripherals(kServices);
  return runUntil([&] { return acknowledged; }, 20000);
}

void runRoad(benchmark::State& state, CentralManager* central) {
  if (!runUntil([&] { return central->state() == CentralManager::PoweredOn; }, 10000)) {
    state.SkipWithError("Bluetooth did not come on");
    return;
  }
  for (auto _ : state) {
    QElapsedTimer t;
    t.start();
    Peripheral* p = nullptr;
    if (!road(central, p)) {
      state.SkipWithError("the light did not acknowledge the change-light frame");
      return;
    }
    state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
    central->cancelPeripheralConnection(p);
    if (!runUntil([&] { return p->state() == Peripheral::State::Disconnected; }, 10000)) {
      state.SkipWithError("the link did not close");
      return;
    }
  }
}
}  // namespace

static void BM_ScanToChangeLightAck_Simulated(benchmark::State& state) {
  SimulatedWorld::instance().clear();
  SimulatedWorld::instance().addOrbix(kLightId);
  auto central = std::make_unique<SimulatedCentralManager>(nullptr);
  runRoad(state, central.get());
}
BENCHMARK(BM_ScanToChangeLightAck_Simulated)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

static void BM_ScanToChangeLightAck_QtBluetoothOnStandIn(benchmark::State& state) {
  BluezStandIn standIn;
  BluezStandIn::Options options;
  options.lights = QString("orbix:") + kLightId;
  if (!standIn.start(options)) {
    state.SkipWithError(qPrintable(standIn.error()));
    return;
  }
  standIn.setTiming("advertising", 100);
  standIn.setTiming("latency", 15);
  auto central = std::make_unique<QtCentralManager>(nullptr);
  runRoad(state, central.get());
}
BENCHMARK(BM_ScanToChangeLightAck_QtBluetoothOnStandIn)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

int main(int argc, char** argv) {
  QTemporaryDir home;
  isolateHome(home.path());
  QCoreApplication app(argc, argv);  // real time: the stand-in answers in real time
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
