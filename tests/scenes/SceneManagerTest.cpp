/*
 * Tests SceneManager against the shipped scene database and a temporary fixture. A lookup by one
 * column returns another column from the last matching row. getColumnWhere returns one column for
 * every row in table order. Column names carrying SQL yield nothing, and a missing file yields no
 * scenes and is not created.
 */
#include "platform/sqlite/SqliteDatabase.h"
#include "scenes/SceneManager.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using platform::SqliteDatabase;

namespace {
// A small table with the faults the lookups must survive: a repeated key and a NULL.
QString makeFixture(const QTemporaryDir& dir) {
  // The file lives in the caller's temporary folder and is removed along with it.
  const QString path = dir.filePath("scenes.db");
  SqliteDatabase db;
  EXPECT_TRUE(db.open(path));
  EXPECT_TRUE(db.execute("create table sceneRGB (scenename text, cnname text, tipRGB text, lightRGB text, "
                         "introduceRGB text, introduceStr text)"));
  const QList<QVariantList> rows = {
      {"scene1", "甲", "1-1-1", "2-2-2", "3-3-3", "一"},
      {"scene2", "乙", "4-4-4", "5-5-5", "6-6-6", "二"},
      {"scene2", "丙", "7-7-7", QVariant(), "9-9-9", "三"},
  };
  // Values are bound as parameters, so QVariant() is stored as a real NULL.
  for (const QVariantList& r : rows) EXPECT_TRUE(db.execute("insert into sceneRGB values (?,?,?,?,?,?)", r));
  return path;
}
}  // namespace

TEST(SceneManager, ReadsTheShippedScenes) {
  SceneManager& m = SceneManager::shareInstance();
  EXPECT_EQ(m.returnDefaultSceneCount(), 5);
  const QStringList names = m.getColumnWhere("cnname");
  ASSERT_EQ(names.size(), 5);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(m.getRGBWithsceneName(QString("scene%1").arg(i + 1), "cnname", "scenename"), names[i]);
    // The detail page goes the other way: display name → picture name.
    EXPECT_EQ(m.getRGBWithsceneName(names[i], "scenename", "cnname"), QString("scene%1").arg(i + 1));
  }
  // shareInstance returns the same object on every call.
  EXPECT_EQ(&SceneManager::shareInstance(), &m);
}

TEST(SceneManager, LookupsTakeTheLastMatchingRowAndNothingForNoMatch) {
  QTemporaryDir dir;
  SceneManager m(makeFixture(dir));
  EXPECT_EQ(m.returnDefaultSceneCount(), 3);
  // Both scene2 rows match, and the later one wins for every column.
  EXPECT_EQ(m.getRGBWithsceneName("scene2", "cnname", "scenename"), "丙");
  EXPECT_EQ(m.getRGBWithsceneName("scene2", "tipRGB", "scenename"), "7-7-7");
  // The later row's NULL replaces the earlier value: nothing.
  EXPECT_TRUE(m.getRGBWithsceneName("scene2", "lightRGB", "scenename").isNull());
  EXPECT_TRUE(m.getRGBWithsceneName("scene9", "cnname", "scenename").isNull());
  EXPECT_EQ(m.getColumnWhere("cnname"), QStringList({"甲", "乙", "丙"}));
  // In a whole column a NULL comes back as an empty string, whereas a single lookup returns a null
  // QString.
  EXPECT_EQ(m.getColumnWhere("lightRGB"), QStringList({"2-2-2", "5-5-5", ""}));
}

TEST(SceneManager, ColumnNamesFromCallersCannotChangeTheStatement) {
  QTemporaryDir dir;
  SceneManager m(makeFixture(dir));
  // Each name carries SQL. Every lookup yields nothing, and the count of 3 afterwards shows that
  // the drop never ran.
  EXPECT_TRUE(m.getRGBWithsceneName("x", "cnname", "1=1 or scenename").isNull());
  EXPECT_TRUE(m.getRGBWithsceneName("scene1", "cnname from sceneRGB --", "scenename").isNull());
  EXPECT_TRUE(m.getColumnWhere("* from sceneRGB; drop table sceneRGB; --").isEmpty());
  EXPECT_EQ(m.returnDefaultSceneCount(), 3);
}

TEST(SceneManager, AMissingFileGivesNoScenesAndIsNotCreated) {
  QTemporaryDir dir;
  const QString path = dir.filePath("absent.db");
  SceneManager m(path);
  EXPECT_EQ(m.returnDefaultSceneCount(), 0);
  EXPECT_TRUE(m.getColumnWhere("cnname").isEmpty());
  EXPECT_TRUE(m.getRGBWithsceneName("scene1", "cnname", "scenename").isNull());
  // Opening a missing path must not leave an empty database file behind.
  EXPECT_FALSE(QFile::exists(path));
}
