#pragma once

#include "platform/sqlite/SqliteDatabase.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>

// Reads the built-in scene table "sceneRGB" of the read-only "scenes.db" that ships with the
// app. Nothing writes it; every operation is a fresh query and a missing or unreadable file
// simply yields no rows.
class SceneManager {
public:
  static SceneManager& shareInstance();

  // Opens the given file read-only (tests and tools); shareInstance() uses builtInDatabasePath().
  explicit SceneManager(const QString& databasePath);
  SceneManager(const SceneManager&) = delete;
  SceneManager& operator=(const SceneManager&) = delete;

  // Number of built-in scenes (rows of the table).
  int returnDefaultSceneCount();
  // Value of column `andKind` in the last row whose column `where` equals `value`; a null
  // QString when no row matches, the last match is NULL, or a column is not in the table.
  QString getRGBWithsceneName(const QString& value, const QString& andKind, const QString& where);
  // The column's value in every row, in stored order (NULL reads as "").
  QStringList getColumnWhere(const QString& column);

  platform::SqliteDatabase& sceneDB() { return *m_sceneDB; }
  void setSceneDB(std::unique_ptr<platform::SqliteDatabase> db);

  // SQLite cannot open a Qt resource, so the compiled-in ":/data/scenes.db" is copied to the
  // cache folder (refreshed when the app's copy differs) and opened from there. Empty when
  // the resource is missing or the copy fails.
  static QString builtInDatabasePath();

private:
  bool isColumn(const QString& name) const { return m_columns.contains(name); }
  void readColumns();

  std::unique_ptr<platform::SqliteDatabase> m_sceneDB;
  QSet<QString> m_columns;
};
