// Settle-to-command latency of the home carousel: from the strip coming to rest on a page to
// the light command leaving the carousel (in-process, real scene stores, no link).
#include "support/IsolatedHome.h"
#include "platform/foundation/UserDefaults.h"
#include "scenes/DownLoadSceneMgr.h"
#include "scenes/HomeCarouselModel.h"
#include "scenes/SceneManager.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

constexpr double W = 375;

struct Fixture {
  Fixture() {
    DownLoadSceneMgr& catalogue = DownLoadSceneMgr::shareInstance();
    catalogue.createDownLoadListTable();
    for (int n = 6; n <= 8; ++n) {
      const QString name = QString("场景%1").arg(n);
      if (!catalogue.isExsitInList(name)) {
        catalogue.insertDownLoadList({{"light_name", name}, {"light_code", QString("F1%1").arg(n)}},
                                     QString("scene_%1").arg(n), "1");
      }
    }
    model = std::make_unique<HomeCarouselModel>(SceneManager::shareInstance(), catalogue, W, 667);
    QObject::connect(model.get(), &HomeCarouselModel::sceneLightChange, [this](int mode, int) { last = mode; });
    QObject::connect(model.get(), &HomeCarouselModel::sceneLightCode, [this](const QString& c) { last = int(c.size()); });
    model->loadSceneCounts();
  }
  std::unique_ptr<HomeCarouselModel> model;
  int last = 0;
};

// Pages [first, first + count): the built-in scenes (0, 5) or the downloaded ones (5, 3).
void BM_SettleOnScene(benchmark::State& state) {
  Fixture f;
  const int first = int(state.range(0));
  const int count = int(state.range(1));
  int page = first;
  for (auto _ : state) {
    f.model->restAt(page * W);
    benchmark::DoNotOptimize(f.last);
    page = first + (page - first + 1) % count;
  }
}
BENCHMARK(BM_SettleOnScene)->ArgNames({"first", "count"})->Args({0, 5})->Args({5, 3});

void BM_DragStep(benchmark::State& state) {
  Fixture f;
  f.model->beginDrag(W);
  f.model->willDisplayPage(2);
  double x = W + 1;
  for (auto _ : state) {
    f.model->scrollTo(x);
    x = x > 2 * W - 2 ? W + 1 : x + 1;
  }
}
BENCHMARK(BM_DragStep);

}  // namespace

int main(int argc, char** argv) {
  // Keep the bench's settings, cache and Documents out of the user's own.
  QTemporaryDir home;
  isolateHome(home.path());
  QCoreApplication app(argc, argv);
  QCoreApplication::setOrganizationName("Kelvor");
  QCoreApplication::setApplicationName("kelvor-bench");
  platform::UserDefaults::standard().setString("uid", "1");
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
