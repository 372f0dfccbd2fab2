// Catalogue rows as the home carousel reads them back for display: whatever texts a stored row
// holds (a server wrote them), the carousel shows texts and valid colours and hands the light
// code to the link unchanged. One downloaded scene (page 5) and one offered scene (page 6).
// Input: name, tip, tip colour, name colour, light code of each row, separated by NUL bytes.
#include "FuzzSupport.h"
#include "device/DeviceCommand.h"
#include "platform/sqlite/SqliteDatabase.h"
#include "scenes/DownLoadSceneMgr.h"
#include "scenes/HomeCarouselModel.h"
#include "scenes/SceneManager.h"

#include <QColor>
#include <QList>

#include <cstdint>
#include <cstdlib>

namespace {

void checkColour(const QColor& c, double alpha) {
  check(c.isValid());
  check(qAbs(c.alphaF() - alpha) < 0.01);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  DownLoadSceneMgr& store = signedInCatalogue();
  const QList<QByteArray> parts = QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)).split('\0');
  auto part = [&parts](int i) { return i < parts.size() ? QString::fromUtf8(parts[i]) : QString(""); };
  const QString table = platform::SqliteDatabase::quoteIdentifier(store.DownLoadListTable());
  store.DownLoadSceneDB().execute("delete from " + table);
  for (int row = 0; row < 2; ++row) {
    const int f = row * 5;
    store.insertDownLoadList({{"light_name", part(f)},
                              {"light_source", part(f + 1)},
                              {"source_color", part(f + 2)},
                              {"index_color", part(f + 3)},
                              {"light_code", part(f + 4)}},
                             row == 0 ? "scene_6" : "", row == 0 ? "1" : "0");
  }

  static SceneManager& scenes = SceneManager::shareInstance();
  HomeCarouselModel model(scenes, store, 375, 667);
  QList<QString> codes;
  QObject::connect(&model, &HomeCarouselModel::sceneLightCode, [&codes](const QString& c) { codes.append(c); });
  model.loadSceneCounts();
  model.applyCatalogue(store.returnAllUnDownloadSceneVia("isDownload", "0"));
  const int downloaded = scenes.returnDefaultSceneCount();
  check(model.defaultSceneCount() == downloaded + 1);

  model.changedMirrorSceneWiaLedLightMode(downloaded);
  check(codes.size() == (part(4).isEmpty() ? 0 : 1));
  if (!codes.isEmpty()) check(DeviceCommand::text(codes.first()) == part(4).toUtf8());

  for (const auto& [page, alpha] : {std::pair{downloaded, 1.0}, {downloaded + 1, 0.5}, {downloaded + 2, 0.0}}) {
    model.changedLabelsWithScene(page, alpha);
    check(!model.tipText().isNull() && !model.nameText().isNull());
    check(model.tipColor().isValid() && model.nameColor().isValid());
  }
  QColor colour;
  if (HomeCarouselModel::colorFromText(part(2), 0.25, &colour)) checkColour(colour, 0.25);
  return 0;
}
