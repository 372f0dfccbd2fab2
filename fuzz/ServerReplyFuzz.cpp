// Server replies: whatever bytes arrive, with whatever status and declared type, decoding gives
// a value or a clear error, and reading the session verdict and the usual fields never fails.
// A scene catalogue reply is stored without a NULL in any column.
#include "FuzzSupport.h"
#include "accounts/PhoneSignInCompletion.h"
#include "app/NetworkManager.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/JsonReply.h"
#include "platform/sqlite/SqliteDatabase.h"
#include "scenes/DownLoadSceneMgr.h"

#include <QByteArray>
#include <QStringList>
#include <QUrl>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using platform::JsonReply;

namespace {

void storeCatalogue(const QVariantMap& reply) {
  DownLoadSceneMgr& store = signedInCatalogue();
  (void)store.storeCatalogueReply(reply, QUrl("http://127.0.0.1:8181"));
  const QString table = platform::SqliteDatabase::quoteIdentifier(store.DownLoadListTable());
  for (const QVariantMap& row : store.DownLoadSceneDB().query("select * from " + table)) {
    check(row.size() == 27);  // a NULL column is left out of the row
  }
  store.DownLoadSceneDB().execute("delete from " + table);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  signedInCatalogue();  // before anything reads the defaults
  if (size < 1) return 0;
  static const int statuses[] = {200, 204, 299, 301, 404, 500, 0, -1};
  static const QByteArray types[] = {"text/html", "text/html; charset=utf-8", "application/json", "", "TEXT/HTML;",
                                     ";", "text/html;;;charset"};
  const uint8_t head = data[0];
  const int status = statuses[head & 7];
  const QByteArray& type = types[(head >> 3) % 7];
  const QByteArray body(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));

  const JsonReply::Result r = JsonReply::decode(status, type, body, {"text/html"}, 1 << 20);
  if (!r.ok) {
    (void)r.error.description();
    return 0;
  }
  (void)NetworkManager::verdictFor(r.value);
  const QVariantMap reply = JsonReply::object(r.value);
  for (const char* key : {"code", "login_state", "session_id", "login_msg", "msg", "session"}) {
    (void)JsonReply::numberEquals(reply.value(key), 1);
    (void)JsonReply::text(reply.value(key));
  }
  const QVariantMap data_ = JsonReply::object(reply.value("data"));
  (void)JsonReply::text(data_.value("user_id"));
  (void)PhoneSignInCompletion::accountFromReply(reply);
  for (const QVariant& item : reply.value("data").toList()) (void)JsonReply::text(JsonReply::object(item).value("light_name"));
  storeCatalogue(reply);
  return 0;
}
