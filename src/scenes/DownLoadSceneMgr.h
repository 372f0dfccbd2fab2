#pragma once

#include "platform/sqlite/SqliteDatabase.h"

#include <QList>
#include <QString>
#include <QUrl>
#include <QVariantMap>

class QObject;

#include <functional>
#include <memory>
#include <optional>

// The signed-in user's catalogue of downloadable scenes: one table per user ("Tesma_<uid>") in
// "DownLoadScene.db" in Documents. Rows are added from the server's catalogue, named
// "scene_%d" when their download starts and flagged downloaded when every picture is stored.
// Every statement uses the table of the user signed in when it runs; without a usable user id
// nothing is read or written.
class DownLoadSceneMgr {
public:
  static DownLoadSceneMgr& shareInstance();

  // Opens the given file (tests and tools); shareInstance() uses Documents/"DownLoadScene.db".
  explicit DownLoadSceneMgr(const QString& databasePath);
  DownLoadSceneMgr(const DownLoadSceneMgr&) = delete;
  DownLoadSceneMgr& operator=(const DownLoadSceneMgr&) = delete;

  bool createDownLoadListTable();
  // Inserts one catalogue record (server keys) with the given scene name and download flag.
  // Values missing from the record are stored as "". An empty record writes nothing.
  bool insertDownLoadList(const QVariantMap& record, const QString& andSname, const QString& andFlag);
  bool isExsitInList(const QString& name);
  // Column `andText` of the last row whose column `ViaKind` equals `value`; null when none.
  QString getContent(const QString& value, const QString& ViaKind, const QString& andText);
  bool updateDownLoadFlag(const QString& flag, const QString& andCnname);
  bool updateColumType(const QString& column, const QString& andContent, const QString& whereSearch,
                       const QString& andStr);
  int returnCountWhere(const QString& column, const QString& andSearchText);
  int returnAllCount();
  // Rows matching, in stored order, as {"name" (= scenename), "tipStr", "tipRGB", "lightStr",
  // "lightRGB", "introduceStr"}; a NULL column reads as "".
  QList<QVariantMap> returnAllUnDownloadSceneVia(const QString& column, const QString& andText);

  // Takes a decoded "/app/mirror/ios_light" reply and stores every scene not known yet, with an
  // empty scene name and the flag "0". Returns the number inserted, or nothing when the reply
  // is not a success ("code" other than the number 1) and so must change nothing on screen.
  // Picture paths are stored relative to `serverBase` (see serverRelativePath); those that would
  // lead off its host are stored empty.
  std::optional<int> storeCatalogueReply(const QVariantMap& reply, const QUrl& serverBase);

  // What storing a reply gave: the number inserted (nothing for a reply that is not a success),
  // and the ids of the rows not downloaded, in table order.
  using StoredHandler = std::function<void(std::optional<int> inserted, const QList<qint64>& undownloaded)>;
  // Replies of more records than this are stored on a worker thread.
  static constexpr int kInlineRecords = 200;
  // storeCatalogueReply for the signed-in user, with the not-downloaded ids; a large reply is
  // stored on a worker thread over a connection of its own. `done` runs on the main thread
  // (before this returns for a small reply), unless `context` is gone or another user signed
  // in meanwhile.
  void storeCatalogueReplyInBackground(const QVariantMap& reply, const QUrl& serverBase, QObject* context,
                                       StoredHandler done);
  // Ids of the signed-in user's rows not downloaded yet, in table order.
  QList<qint64> returnUnDownloadedIds();
  // The row with that id as returnAllUnDownloadSceneVia lists it; empty when there is none.
  QVariantMap unDownloadedEntry(qint64 id);

  platform::SqliteDatabase& DownLoadSceneDB() { return *m_db; }
  void setDownLoadSceneDB(std::unique_ptr<platform::SqliteDatabase> db);
  // The table name the last statement used (empty without a usable user id).
  QString DownLoadListTable() const { return m_table; }
  void setDownLoadListTable(const QString& table) { m_table = table; }

  // A picture path (from the server, or as stored) joined to the server's base address; an
  // invalid QUrl when the path is empty or the result would leave the base address's scheme,
  // host or port. A full address (how earlier versions stored paths) is taken when it names the
  // same server, loopback names counting as one.
  static QUrl serverPictureUrl(const QUrl& serverBase, const QString& path);
  // How a picture path is stored: the path it resolves to under `serverBase`, relative to it
  // ("/upload/a.png", query kept); empty when it does not resolve within the base address.
  static QString serverRelativePath(const QUrl& serverBase, const QString& path);
  // Documents folder of the signed-in user's downloaded scene number n ("<user>/scene_%d");
  // empty for n < 1 or without a usable user id.
  static QString sceneFolderPath(int sceneNumber);
  // File of picture i of scene n in its folder: 0 the navigation picture "scene_%d_nav.png",
  // 1 to 13 the layers "scene_%d_bg%d.png"; empty for anything else.
  static QString scenePictureFile(int sceneNumber, int picture);

private:
  // The signed-in user's table, quoted; empty when there is no id or it has unsafe characters.
  QString quotedTable();
  // The "n" of a "select count(*) as n" statement; 0 when it fails.
  int countRows(const QString& sql, const QVariantList& values);

  std::unique_ptr<platform::SqliteDatabase> m_db;
  QString m_table;
};
