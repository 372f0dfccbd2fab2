// The device protocol's hot paths: building a change-light frame, parsing a status reply, and
// a scene change from sendChangeLightCommand to the bytes reaching the simulated device's write
// handler (in process; the radio's connection interval, 7.5 ms at best, is the floor this
// must stay far below).
#include "device/CBCentralSignleton.h"
#include "device/DeviceCommand.h"
#include "device/DeviceReply.h"
#include "platform/ble/SimulatedDevice.h"
#include "platform/ble/SimulatedWorld.h"
#include "platform/foundation/Scheduler.h"
#include "support/IsolatedHome.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace platform;

static void BM_ChangeLightFrame(benchmark::State& state) {
  int mode = 1;
  for (auto _ : state) {
    QByteArray frame = DeviceCommand::changeLight(mode, 100);
    benchmark::DoNotOptimize(frame);
    mode = mode % 5 + 1;
  }
}
BENCHMARK(BM_ChangeLightFrame);

static void BM_ChangeLightFrameIntoBuffer(benchmark::State& state) {
  quint8 frame[DeviceCommand::kChangeLightSize];
  int mode = 1;
  for (auto _ : state) {
    DeviceCommand::changeLight(mode, 37, frame);
    benchmark::DoNotOptimize(frame);
    mode = mode % 5 + 1;
  }
}
BENCHMARK(BM_ChangeLightFrameIntoBuffer);

static void BM_ParseStatusReply(benchmark::State& state) {
  const QByteArray reply = QByteArray::fromHex("F2060055030501 64");
  for (auto _ : state) {
    DeviceReply r = DeviceReply::parse(0xFFE4, reply, false);
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_ParseStatusReply);

// Decoding plus the DeviceStatusInfo record that "TurnOnInfo" carries (five texts in a map).
static void BM_ParseStatusReplyAndBuildRecord(benchmark::State& state) {
  const QByteArray reply = QByteArray::fromHex("F2060055030501 64");
  for (auto _ : state) {
    QVariant record = DeviceReply::parse(0xFFE4, reply, false).object();
    benchmark::DoNotOptimize(record);
  }
}
BENCHMARK(BM_ParseStatusReplyAndBuildRecord);

static void BM_SceneChangeToDeviceWriteHandler(benchmark::State& state) {
  auto& world = SimulatedWorld::instance();
  world.clear();
  SimulatedDevice* device = world.addOrbix("0123456789AB");
  // The device's acknowledgement is not part of this path; keep it quiet so nothing piles up.
  device->setReplyOverride(0x1F, QByteArray());
  auto& link = CBCentralSignleton::shareCentralManagerSignleton();
  auto& scheduler = Scheduler::instance();
  scheduler.advance(0);
  link.scanBLEDevice(device->id());
  scheduler.advance(5000);
  if (!device->isUnlocked()) {
    state.SkipWithError("the simulated device did not connect");
    return;
  }
  qint64 arrived = 0;
  QObject ctx;
  QObject::connect(device, &SimulatedDevice::frameReceived, &ctx, [&](const QByteArray&) { ++arrived; });
  device->clearFrames();
  int mode = 1;
  qint64 sent = 0;
  for (auto _ : state) {
    link.sendChangeLightCommand(mode, 100);
    mode = mode % 5 + 1;
    if (++sent % 4096 == 0) {
      state.PauseTiming();
      device->clearFrames();
      state.ResumeTiming();
    }
  }
  if (arrived != sent) state.SkipWithError("a frame did not reach the device");
}
BENCHMARK(BM_SceneChangeToDeviceWriteHandler);

int main(int argc, char** argv) {
  QTemporaryDir home;
  isolateHome(home.path());
  qputenv("KELVOR_BLE_BACKEND", "simulated");
  QCoreApplication app(argc, argv);
  Scheduler::instance().setVirtualTime(true);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
