#pragma once

#include "platform/sqlite/SqliteDatabase.h"

#include <QList>
#include <QString>
#include <QUrl>
#include <QVariantMap>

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
  // Picture paths are stored as the full address they resolve to under `serverBase`; those that
  // would lead off its host are stored empty.
  std::optional<int> storeCatalogueReply(const QVariantMap& reply, const QUrl& serverBase);

  platform::SqliteDatabase& DownLoadSceneDB() { return *m_db; }
  void setDownLoadSceneDB(std::unique_ptr<platform::SqliteDatabase> db);
  // The table name the last statement used (empty without a usable user id).
  QString DownLoadListTable() const { return m_table; }
  void setDownLoadListTable(const QString& table) { m_table = table; }

  // A picture path from the server joined to the server's base address; an invalid QUrl when
  // the path is empty or the result would leave the base address's scheme, host or port.
  static QUrl serverPictureUrl(const QUrl& serverBase, const QString& path);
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
