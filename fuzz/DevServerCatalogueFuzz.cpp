// The local server's catalogue file: whatever it holds, reading it gives records of texts, each
// named, with only the catalogue's fields; stored and offered again, they come back as read.
#include "FuzzSupport.h"
#include "devserver/DevStore.h"
#include "devserver/SceneCatalogue.h"

#include <QSet>

#include <cstdint>
#include <cstdlib>

using devserver::DevStore;
using devserver::SceneCatalogue;

namespace {

DevStore& store() {
  static DevStore* s = [] {
    setUpFuzzProcess();
    auto* d = new DevStore(1);
    QString error;
    check(d->open(":memory:", &error));
    return d;
  }();
  return *s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  DevStore& s = store();
  QString error;
  const QList<QVariantMap> records =
      SceneCatalogue::parse(QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size)), &error);
  check(error.isEmpty() || records.isEmpty());
  static const QStringList fieldList = DevStore::sceneFields();
  static const QSet<QString> fields(fieldList.cbegin(), fieldList.cend());
  QSet<QString> names;
  for (const QVariantMap& r : records) {
    check(!r.value("light_name").toString().trimmed().isEmpty());
    for (auto it = r.cbegin(); it != r.cend(); ++it) {
      check(fields.contains(it.key()));
      check(it.value().typeId() == QMetaType::QString);
    }
    // The store keeps UTF-8, where a lone surrogate of a JSON escape becomes U+FFFD.
    names.insert(QString::fromUtf8(r.value("light_name").toString().toUtf8()));
  }

  // What the server offers for a device is what the file named, one record per name.
  s.clearScenes();
  for (const QVariantMap& r : records) s.upsertScene(r);
  if (records.isEmpty()) return 0;
  const QVariantMap& first = records.first();
  for (const QVariantMap& offered :
       s.scenes(first.value("device_type").toString(), first.value("device_version").toString())) {
    check(names.contains(offered.value("light_name").toString()));
  }
  return 0;
}
