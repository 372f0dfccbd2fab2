// The built-in scene table that ships with the app, as built from resources/scenes.sql.
#include "platform/sqlite/SqliteDatabase.h"
#include "scenes/SceneManager.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>

#include <gtest/gtest.h>

using platform::SqliteDatabase;

namespace {
// True only for three dash-separated groups of one to three digits, each at most 255: "12-200-7"
// passes, "12-256-7" fails the bound check, and "12,200,7" or "1-2" fail the pattern.
bool isColourText(const QString& text) {
  // Anchored at both ends, so any leading or trailing space fails; being static, it is compiled
  // once for all calls.
  static const QRegularExpression form("^(\\d{1,3})-(\\d{1,3})-(\\d{1,3})$");
  const auto m = form.match(text);
  if (!m.hasMatch()) return false;
  for (int i = 1; i <= 3; ++i) {
    // The pattern alone admits values up to 999, so each captured group is bounded here.
    if (m.captured(i).toInt() > 255) return false;
  }
  return true;
}
}  // namespace

TEST(SceneTable, ShipsFiveScenesWithNamesColoursAndTexts) {
  const QString path = SceneManager::builtInDatabasePath();
  ASSERT_FALSE(path.isEmpty());
  SqliteDatabase db;
  ASSERT_TRUE(db.open(path, true));
  // Ordered by rowid so that row i can be checked against the name "scene" followed by i + 1.
  const auto rows = db.query("select * from sceneRGB order by rowid");
  ASSERT_EQ(rows.size(), 5);
  QSet<QString> names;
  for (int i = 0; i < rows.size(); ++i) {
    const QVariantMap& row = rows[i];
    SCOPED_TRACE(row.value("scenename").toString().toStdString());
    // The first row must be "scene1" and the fifth "scene5".
    EXPECT_EQ(row.value("scenename").toString(), QString("scene%1").arg(i + 1));
    const QString cnname = row.value("cnname").toString();
    EXPECT_FALSE(cnname.trimmed().isEmpty());
    // A set collapses duplicates, so the count checked after the loop shows whether two rows share
    // a name.
    names.insert(cnname);
    for (const char* column : {"tipRGB", "lightRGB", "introduceRGB"}) {
      EXPECT_TRUE(isColourText(row.value(column).toString())) << column << " " << row.value(column).toString().toStdString();
    }
    EXPECT_FALSE(row.value("introduceStr").toString().trimmed().isEmpty());
  }
  EXPECT_EQ(names.size(), 5) << "display names must be unique: the detail page finds rows by them";
}

TEST(SceneTable, IsCopiedOutOfTheResourcesAndOpenedReadOnly) {
  const QString path = SceneManager::builtInDatabasePath();
  // The database in use is a file under the cache directory, while the shipped one is read from
  // the resources below.
  ASSERT_TRUE(path.startsWith(QStandardPaths::writableLocation(QStandardPaths::CacheLocation)));
  QFile resource(":/data/scenes.db");
  ASSERT_TRUE(resource.open(QIODevice::ReadOnly));
  QFile copy(path);
  ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
  // The copy must match the resource byte for byte.
  EXPECT_EQ(copy.readAll(), resource.readAll());
  copy.close();

  // A stale or damaged copy is replaced by the app's own.
  ASSERT_TRUE(copy.open(QIODevice::WriteOnly | QIODevice::Truncate));
  // Damages the copy so that the next path lookup has to notice and restore it.
  copy.write("not a database");
  copy.close();
  // The lookup keeps the same path, and the scene count below shows the file there is a working
  // database again.
  EXPECT_EQ(SceneManager::builtInDatabasePath(), path);
  SceneManager manager(path);
  EXPECT_EQ(manager.returnDefaultSceneCount(), 5);
  // The delete is expected to fail and leave all five rows.
  EXPECT_FALSE(manager.sceneDB().execute("delete from sceneRGB"));
  EXPECT_EQ(manager.returnDefaultSceneCount(), 5);
}
