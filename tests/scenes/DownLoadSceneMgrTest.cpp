/*
 * Tests DownLoadSceneMgr, a process-wide singleton that keeps a catalogue of downloadable scenes
 * for each user in an SQLite file under Documents and turns server catalogue replies into rows.
 * The signed-in user id is read from UserDefaults, so signIn switches the table every later query
 * and write uses. The fixture signs in as 42 before each test. rows and names read the table
 * directly in id order, so results are checked against what is stored rather than through the
 * manager's own lookups. Static helpers turn server picture paths into stored relative paths and
 * back, and map scene numbers to files in the user's folder.
 */
#include "platform/foundation/UserDefaults.h"
#include "platform/sqlite/SqliteDatabase.h"
#include "scenes/DownLoadSceneMgr.h"

#include <QDir>
#include <QJsonDocument>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <limits>
#include <optional>

using platform::UserDefaults;

namespace {

// The server address that stored picture paths are made relative to and resolved against.
const QUrl kServer("http://127.0.0.1:8181");

// Each stored row is checked for every one of these keys after a reply is applied.
const QStringList kColumns = {"scenename", "isDownload", "tipStr", "tipRGB", "lightStr", "lightRGB", "introduceStr",
                              "introduceRGB", "lightCode", "lightType", "version", "introduceImgPath", "bg0", "bg1",
                              "bg2", "bg3", "bg4", "bg5", "bg6", "bg7", "bg8", "bg9", "bg10", "bg11", "bg12", "bg13"};

// A parse error fails the test through EXPECT, yet an empty map is still returned, so the
// remaining cases still run.
QVariantMap json(const char* text) {
  QJsonParseError error;
  const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
  EXPECT_EQ(error.error, QJsonParseError::NoError) << text;
  return doc.toVariant().toMap();
}

// Signing in only sets the uid key; the manager derives its table from it, e.g. "42" gives
// Tesma_42.
void signIn(const QString& uid) { UserDefaults::standard().setString("uid", uid); }

class DownLoadSceneMgrTest : public ::testing::Test {
protected:
  void SetUp() override { signIn("42"); }
  DownLoadSceneMgr& mgr() { return DownLoadSceneMgr::shareInstance(); }
  // The query uses whichever table the manager names at that moment, so it follows signIn; the
  // name is quoted as an identifier.
  QList<QVariantMap> rows() {
    return mgr().DownLoadSceneDB().query(
        "select * from " + platform::SqliteDatabase::quoteIdentifier(mgr().DownLoadListTable()) + " order by id");
  }
  QStringList names() {
    QStringList n;
    // lightStr holds the record's light_name.
    for (const QVariantMap& r : rows()) n << r.value("lightStr").toString();
    return n;
  }
};

}  // namespace

TEST_F(DownLoadSceneMgrTest, OpensItsFileInDocumentsWithOneTablePerUser) {
  EXPECT_EQ(QDir::cleanPath(mgr().DownLoadSceneDB().path()),
            QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + "/DownLoadScene.db"));
  ASSERT_TRUE(mgr().createDownLoadListTable());
  // Creating the table also makes DownLoadListTable name it for the signed-in user.
  EXPECT_EQ(mgr().DownLoadListTable(), "Tesma_42");
  EXPECT_TRUE(mgr().DownLoadSceneDB().tableExists("Tesma_42"));
}

// Catalogue replies, each applied to a table that already knows "known" (downloaded).
TEST_F(DownLoadSceneMgrTest, CatalogueRepliesStoreEachNewSceneOnceAndNeverANull) {
  // result is the number of newly stored scenes, or nullopt when the reply is not a success; a
  // success with nothing usable gives 0.
  struct Case {
    const char* what;
    const char* reply;
    std::optional<int> result;
    QStringList names;  // lightStr of every row afterwards, in table order
  };
  const QList<Case> cases = {
      {"refusal changes nothing", R"({"code":0,"msg":"x","data":[{"light_name":"a"}]})", std::nullopt, {"known"}},
      {"code as text is not a success", R"({"code":"ok","data":[{"light_name":"a"}]})", std::nullopt, {"known"}},
      {"no code", R"({"data":[{"light_name":"a"}]})", std::nullopt, {"known"}},
      {"empty data still succeeds", R"({"code":1,"data":[]})", 0, {"known"}},
      {"data missing", R"({"code":1})", 0, {"known"}},
      {"data not an array", R"({"code":1,"data":{"light_name":"a"}})", 0, {"known"}},
      {"data a text", R"({"code":1,"data":"a"})", 0, {"known"}},
      {"duplicates in one reply go in once", R"({"code":1,"data":[{"light_name":"a"},{"light_name":"b"},{"light_name":"a"}]})",
       2, {"known", "a", "b"}},
      {"a known scene is not stored again", R"({"code":1.0,"data":[{"light_name":"known","light_code":"new"}]})", 0, {"known"}},
      {"records without a usable name are skipped",
       R"({"code":1,"data":[{"light_source":"x"},{"light_name":""},{"light_name":"  "},{"light_name":null},
           {"light_name":["a"]},{"light_name":{"a":1}},"text",7,null,{"light_name":"ok"}]})",
       1, {"known", "ok"}},
      {"numbers where text is expected become their text",
       R"({"code":1,"data":[{"light_name":12,"light_source":3.5,"light_code":true,"source_color":[1,2,3]}]})",
       1, {"known", "12"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case signs in as its own user (case0, case1, ...) from its position in the list, so
    // every case starts from a table of its own.
    signIn(QString("case%1").arg(&c - cases.data()));
    ASSERT_TRUE(mgr().createDownLoadListTable());
    // The existing "known" row has the code "old". The lookup at the end of each case shows no
    // reply overwrote it.
    ASSERT_TRUE(mgr().insertDownLoadList({{"light_name", "known"}, {"light_code", "old"}}, "scene_6", "1"));
    // The cases show code 1 and 1.0 succeed, while the text "ok", 0 and a missing code do not.
    EXPECT_EQ(mgr().storeCatalogueReply(json(c.reply), kServer), c.result);
    EXPECT_EQ(names(), c.names);
    for (const QVariantMap& row : rows()) {
      for (const QString& column : kColumns) EXPECT_TRUE(row.contains(column)) << column.toStdString() << " is NULL";
    }
    EXPECT_EQ(mgr().getContent("known", "lightStr", "lightCode"), "old");
  }
}

TEST_F(DownLoadSceneMgrTest, StoresEveryFieldOfARecordInItsColumn) {
  ASSERT_TRUE(mgr().createDownLoadListTable());
  const auto reply = json(R"({"code":1,"data":[{
      "light_name":"晨雾","light_source":"柔光","source_color":"1-2-3","index_color":"4-5-6",
      "light_summary":"介绍","summary_color":"7-8-9","light_code":"F1A2","device_type":"C","device_version":"05",
      "summary_img_path":"/img/s.png","nav_img_path":"/img/n.png","bottom_img_path":"/img/b1.png",
      "middle_img":"/img/b2.png","background_img":"/img/b3.png",
      "left_img1":"/l1.png","left_img2":"/l2.png","left_img3":"/l3.png","left_img4":"/l4.png","left_img5":"/l5.png",
      "right_img1":"/r1.png","right_img2":"/r2.png","right_img3":"/r3.png","right_img4":"/r4.png","right_img5":"/r5.png"}]})");
  // The reply's fields go to columns under other names: light_source to tipStr, nav_img_path to
  // bg0, the three scene images to bg1-bg3, the left images to bg4-bg8 and the right images to
  // bg9-bg13.
  ASSERT_EQ(mgr().storeCatalogueReply(reply, kServer), 1);
  const QVariantMap row = rows().value(0);
  // scenename starts empty and isDownload starts at "0" whatever the reply holds.
  const QVariantMap expected = {
      {"scenename", ""}, {"isDownload", "0"}, {"tipStr", "柔光"}, {"tipRGB", "1-2-3"}, {"lightStr", "晨雾"},
      {"lightRGB", "4-5-6"}, {"introduceStr", "介绍"}, {"introduceRGB", "7-8-9"}, {"lightCode", "F1A2"},
      {"lightType", "C"}, {"version", "05"}, {"introduceImgPath", "/img/s.png"}, {"bg0", "/img/n.png"},
      {"bg1", "/img/b1.png"}, {"bg2", "/img/b2.png"}, {"bg3", "/img/b3.png"}, {"bg4", "/l1.png"},
      {"bg8", "/l5.png"}, {"bg9", "/r1.png"}, {"bg13", "/r5.png"}};
  for (auto it = expected.begin(); it != expected.end(); ++it) EXPECT_EQ(row.value(it.key()), it.value()) << it.key().toStdString();

  // The scenes whose isDownload is "0", each with scenename under the key "name" and five text
  // fields.
  const auto undownloaded = mgr().returnAllUnDownloadSceneVia("isDownload", "0");
  ASSERT_EQ(undownloaded.size(), 1);
  EXPECT_EQ(undownloaded[0], (QVariantMap{{"name", ""}, {"tipStr", "柔光"}, {"tipRGB", "1-2-3"}, {"lightStr", "晨雾"},
                                          {"lightRGB", "4-5-6"}, {"introduceStr", "介绍"}}));
}

// Numbers of any size become text without ever being forced through a 64-bit integer they do
// not fit; values no JSON number can be count as missing.
TEST_F(DownLoadSceneMgrTest, NumbersOfAnySizeAreStoredAsTheirText) {
  ASSERT_TRUE(mgr().createDownLoadListTable());
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* name;
    QVariant value;
    QString stored;
  };
  // Whole values within 64 bits print as integers, e.g. 4e18 as 4000000000000000000. From 2^63 up
  // they print with 15 significant digits, e.g. 9223372036854775808.0 as 9.22337203685478e+18.
  // Infinity and NaN store an empty text, and true stores "1".
  const QList<Case> cases = {
      {"whole", 12.0, "12"},
      {"fraction", 0.1, "0.1"},
      {"negative fraction", -3.25, "-3.25"},
      {"whole and large", 4e18, "4000000000000000000"},
      {"lowest 64-bit", -9223372036854775808.0, "-9223372036854775808"},
      {"just past 64 bits", 9223372036854775808.0, "9.22337203685478e+18"},
      {"huge", 1e300, "1e+300"},
      {"huge negative", -1e300, "-1e+300"},
      {"float", QVariant(2.5f), "2.5"},
      {"infinite", inf, ""},
      {"negative infinite", -inf, ""},
      {"not a number", std::numeric_limits<double>::quiet_NaN(), ""},
      {"flag", true, "1"},
  };
  QVariantList records;
  // light_name carries the case's name so the value can be looked up again by it.
  for (const Case& c : cases) records.append(QVariantMap{{"light_name", c.name}, {"light_code", c.value}});
  // A reply built as a QVariantMap skips JSON parsing, so values JSON cannot hold, such as
  // infinity or a float, can be fed in.
  ASSERT_EQ(mgr().storeCatalogueReply({{"code", 1}, {"data", records}}, kServer), int(cases.size()));
  for (const Case& c : cases) EXPECT_EQ(mgr().getContent(c.name, "lightStr", "lightCode"), c.stored) << c.name;

  // The same through the JSON the server sends.
  ASSERT_EQ(mgr().storeCatalogueReply(json(R"({"code":1,"data":[{"light_name":1e300,"light_code":-1.5e300}]})"), kServer), 1);
  EXPECT_EQ(mgr().getContent("1e+300", "lightStr", "lightCode"), "-1.5e+300");
}

TEST_F(DownLoadSceneMgrTest, PicturePathsLeadingOffTheServerAreNotStored) {
  ASSERT_TRUE(mgr().createDownLoadListTable());
  const auto reply = json(R"({"code":1,"data":[{"light_name":"a",
      "nav_img_path":"http://evil.example/n.png","bottom_img_path":"//evil.example/b.png",
      "middle_img":"/ok/m.png","background_img":"@evil.example/x.png","left_img1":"ftp://127.0.0.1:8181/l.png",
      "left_img2":"http://127.0.0.1:8181/same.png","left_img3":"http://127.0.0.1:9999/p.png"}]})");
  ASSERT_EQ(mgr().storeCatalogueReply(reply, kServer), 1);
  const QVariantMap row = rows().value(0);
  // A full address to another host, a scheme-relative "//host" path, another scheme on the
  // server's own host and port, and another port are all dropped; the server's own full URL is
  // reduced to its path.
  EXPECT_EQ(row.value("bg0").toString(), "");
  EXPECT_EQ(row.value("bg1").toString(), "");
  EXPECT_EQ(row.value("bg2").toString(), "/ok/m.png");
  EXPECT_EQ(row.value("bg3").toString(), "/@evil.example/x.png");  // a path on the server, not a host
  EXPECT_EQ(row.value("bg4").toString(), "");
  EXPECT_EQ(row.value("bg5").toString(), "/same.png");
  EXPECT_EQ(row.value("bg6").toString(), "");
}

// Whatever path the server gives, what is stored is the clean path on the server it resolves to,
// relative to the server's address: never a raw "../..", a share name or another scheme the
// picture download could take for a file, and never the address the server had at the time.
TEST_F(DownLoadSceneMgrTest, PicturePathsAreStoredAsThePathTheyResolveTo) {
  ASSERT_TRUE(mgr().createDownLoadListTable());
  struct Case {
    const char* path;
    const char* stored;  // empty: not kept
  };
  // ".." steps, percent-encoded ones included, are resolved before storing, so a path cannot climb
  // above the server's root. Backslashes are percent-encoded as %5C rather than read as
  // separators. file, javascript and data addresses, and a drive letter, are not kept.
  const QList<Case> cases = {
      {"/upload/a.png", "/upload/a.png"},
      {"/upload/a.png?v=2", "/upload/a.png?v=2"},
      {"http://127.0.0.1:8181/upload/a.png", "/upload/a.png"},
      {"http://localhost:8181/upload/a.png", "/upload/a.png"},
      {" upload/a.png ", "/upload/a.png"},
      {"../../etc/passwd", "/etc/passwd"},
      {"/upload/../../../etc/passwd", "/etc/passwd"},
      {"/upload/%2e%2e/%2e%2e/etc/passwd", "/etc/passwd"},
      {R"(\\host\share\x.png)", "/%5C%5Chost%5Cshare%5Cx.png"},
      {R"(..\..\x.png)", "/..%5C..%5Cx.png"},
      {"~/x.png", "/~/x.png"},
      {"/upload/场景 1.png", "/upload/%E5%9C%BA%E6%99%AF%201.png"},
      {"file:///etc/passwd", ""},
      {R"(C:\Windows\x.png)", ""},
      {"javascript:alert(1)", ""},
      {"data:image/png;base64,AAAA", ""},
  };
  QVariantList records;
  for (int i = 0; i < cases.size(); ++i)
    records.append(QVariantMap{{"light_name", QString::number(i)}, {"nav_img_path", cases[i].path}});
  ASSERT_EQ(mgr().storeCatalogueReply({{"code", 1}, {"data", records}}, kServer), int(cases.size()));
  for (int i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].path);
    const QString stored = mgr().getContent(QString::number(i), "lightStr", "bg0");
    EXPECT_EQ(stored, QString(cases[i].stored));
    // Put behind the server's address, a stored path leads where the server's path did.
    if (!stored.isEmpty())
      EXPECT_EQ(DownLoadSceneMgr::serverPictureUrl(kServer, stored).toString(QUrl::FullyEncoded),
                "http://127.0.0.1:8181" + stored);
  }
}

TEST(DownLoadScenePaths, ServerPathsResolveUnderTheBaseAddressOnly) {
  struct Case {
    const char* base;
    const char* path;
    const char* url;  // empty: rejected
  };
  const QList<Case> cases = {
      {"http://127.0.0.1:8181", "/upload/a.png", "http://127.0.0.1:8181/upload/a.png"},
      {"http://127.0.0.1:8181", "upload/a.png", "http://127.0.0.1:8181/upload/a.png"},
      {"http://host.example/api", "/upload/a.png", "http://host.example/api/upload/a.png"},
      {"http://host.example/api/", "upload/a.png?v=2", "http://host.example/api/upload/a.png?v=2"},
      {"http://host.example", "@evil.example/x.png", "http://host.example/@evil.example/x.png"},
      {"http://host.example", "//evil.example/x.png", ""},
      {"http://host.example", "http://evil.example/x.png", ""},
      {"http://host.example", "https://host.example/x.png", ""},
      {"http://host.example", "http://user@host.example/x.png", ""},
      {"http://host.example", "evil.example:80/x.png", ""},
      {"http://host.example", "", ""},
      {"", "/a.png", ""},
      // Full addresses, as earlier versions stored paths: the server in use, by any loopback name.
      {"http://localhost:8181", "http://127.0.0.1:8181/x.png", "http://localhost:8181/x.png"},
      {"http://127.0.0.1:8181", "http://localhost:8181/x.png", "http://127.0.0.1:8181/x.png"},
      {"http://127.0.0.1:8181", "http://[::1]:8181/x.png", "http://127.0.0.1:8181/x.png"},
      {"http://127.0.0.1:8181", "http://127.0.0.1:8182/x.png", ""},
      {"http://127.0.0.1:8181", "http://10.0.0.1:8181/x.png", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.base) + " + " + c.path);
    EXPECT_EQ(DownLoadSceneMgr::serverPictureUrl(QUrl(c.base), c.path).toString(), QString(c.url));
  }
}

TEST(DownLoadScenePaths, PathsAreKeptRelativeToABaseAddressWithAFolder) {
  const QUrl base("http://host.example/api");
  struct Case {
    const char* path;
    const char* kept;  // empty: not kept
  };
  const QList<Case> cases = {
      {"/upload/a.png", "/upload/a.png"},
      {"http://host.example/api/upload/a.png", "/upload/a.png"},
      {"../upload/a.png", ""},  // above the base address
      {"http://host.example/other/a.png", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const QString kept = DownLoadSceneMgr::serverRelativePath(base, c.path);
    EXPECT_EQ(kept, QString(c.kept));
    // Round trip: resolving the kept form gives the same URL as resolving the original path.
    if (!kept.isEmpty())
      EXPECT_EQ(DownLoadSceneMgr::serverPictureUrl(base, kept), DownLoadSceneMgr::serverPictureUrl(base, c.path));
  }
}

TEST(DownLoadScenePaths, SceneFilesStayInTheirNumberedFolderOfTheSignedInUser) {
  const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  // The folder path is empty unless a user id is set.
  EXPECT_TRUE(DownLoadSceneMgr::sceneFolderPath(6).isEmpty());  // nobody signed in
  signIn("42");
  // Folders are Documents/Tesma_<uid>/scene_<n>. Picture 0 is the nav picture and 1 to 13 are the
  // bgN layers.
  EXPECT_EQ(DownLoadSceneMgr::sceneFolderPath(6), QDir(documents).filePath("Tesma_42/scene_6"));
  EXPECT_EQ(DownLoadSceneMgr::scenePictureFile(6, 0), QDir(documents).filePath("Tesma_42/scene_6/scene_6_nav.png"));
  EXPECT_EQ(DownLoadSceneMgr::scenePictureFile(7, 13), QDir(documents).filePath("Tesma_42/scene_7/scene_7_bg13.png"));
  signIn("43");
  EXPECT_EQ(DownLoadSceneMgr::sceneFolderPath(6), QDir(documents).filePath("Tesma_43/scene_6"));
  // Scene numbers below 1 and picture indexes outside 0-13 give an empty path rather than a file
  // name.
  EXPECT_TRUE(DownLoadSceneMgr::sceneFolderPath(0).isEmpty());
  EXPECT_TRUE(DownLoadSceneMgr::sceneFolderPath(-1).isEmpty());
  EXPECT_TRUE(DownLoadSceneMgr::scenePictureFile(6, 14).isEmpty());
  EXPECT_TRUE(DownLoadSceneMgr::scenePictureFile(6, -1).isEmpty());
}

TEST_F(DownLoadSceneMgrTest, EachUserSeesOnlyTheirOwnCatalogue) {
  ASSERT_TRUE(mgr().createDownLoadListTable());
  ASSERT_EQ(mgr().storeCatalogueReply(json(R"({"code":1,"data":[{"light_name":"a"}]})"), kServer), 1);
  // User 42 gets one scene, flagged as downloaded, so that the second user's table can be shown to
  // lack both.
  ASSERT_TRUE(mgr().updateDownLoadFlag("1", "a"));

  signIn("43");
  ASSERT_TRUE(mgr().createDownLoadListTable());
  EXPECT_EQ(mgr().DownLoadListTable(), "Tesma_43");
  EXPECT_FALSE(mgr().isExsitInList("a"));
  EXPECT_EQ(mgr().returnCountWhere("isDownload", "1"), 0);
  ASSERT_EQ(mgr().storeCatalogueReply(json(R"({"code":1,"data":[{"light_name":"a"},{"light_name":"b"}]})"), kServer), 2);
  EXPECT_EQ(mgr().returnAllCount(), 2);

  // Switching back reads the first user's table, unchanged by the second user's writes.
  signIn("42");
  EXPECT_EQ(mgr().returnAllCount(), 1);
  EXPECT_EQ(mgr().returnCountWhere("isDownload", "1"), 1);
}

TEST_F(DownLoadSceneMgrTest, UserIdsDifferingOnlyInCaseKeepSeparateCatalogues) {
  // SQLite matches table names without regard to case.
  const QStringList uids = {"Ab", "aB", "ab", "AB", "a_b"};
  for (const QString& uid : uids) {
    signIn(uid);
    ASSERT_TRUE(mgr().createDownLoadListTable());
    ASSERT_EQ(mgr().storeCatalogueReply(json(QString(R"({"code":1,"data":[{"light_name":"%1"}]})").arg(uid).toUtf8()), kServer), 1);
  }
  for (const QString& uid : uids) {
    SCOPED_TRACE(uid.toStdString());
    signIn(uid);
    EXPECT_EQ(mgr().returnAllCount(), 1);
    EXPECT_TRUE(mgr().isExsitInList(uid));
  }
}

TEST_F(DownLoadSceneMgrTest, AnUnsafeOrMissingUserIdReadsAndWritesNothing) {
  ASSERT_TRUE(mgr().createDownLoadListTable());
  ASSERT_TRUE(mgr().insertDownLoadList({{"light_name", "keep"}}, "", "0"));
  // Rejected here: the empty id, one holding quotes and SQL, one with a space, a path, a
  // semicolon, non-ASCII letters, and 65 characters, while the short ids of the previous test are
  // accepted.
  const QStringList hostile = {"", "1\"; drop table \"Tesma_42\"; --", "a b", "../x", "7;", "名字",
                               QString(65, 'a')};
  for (const QString& uid : hostile) {
    SCOPED_TRACE(uid.toStdString());
    signIn(uid);
    EXPECT_FALSE(mgr().createDownLoadListTable());
    EXPECT_FALSE(mgr().insertDownLoadList({{"light_name", "x"}}, "", "0"));
    EXPECT_FALSE(mgr().isExsitInList("keep"));
    EXPECT_EQ(mgr().returnAllCount(), 0);
    EXPECT_EQ(mgr().storeCatalogueReply(json(R"({"code":1,"data":[{"light_name":"x"}]})"), kServer), 0);
    // With a rejected id the manager names no table at all, so none of these calls can reach
    // Tesma_42.
    EXPECT_TRUE(mgr().DownLoadListTable().isEmpty());
  }
  UserDefaults::standard().removeObject("uid");
  EXPECT_FALSE(mgr().createDownLoadListTable());
  // Only Tesma_42 is left, so none of the rejected ids created a table.
  const auto tables = mgr().DownLoadSceneDB().query("select name from sqlite_master where type='table' and name like 'Tesma%'");
  ASSERT_EQ(tables.size(), 1);
  EXPECT_EQ(tables[0].value("name").toString(), "Tesma_42");
  signIn("42");
  EXPECT_TRUE(mgr().isExsitInList("keep"));
}

TEST_F(DownLoadSceneMgrTest, LookupsAndUpdatesFollowTheStoredOrder) {
  ASSERT_TRUE(mgr().createDownLoadListTable());
  ASSERT_TRUE(mgr().insertDownLoadList({{"light_name", "a"}, {"light_code", "first"}}, "", "0"));
  ASSERT_TRUE(mgr().insertDownLoadList({{"light_name", "a"}, {"light_code", "second"}}, "", "0"));
  // With two rows of one name, getContent returns the later row's value; an absent name gives a
  // null QString, not merely an empty one.
  EXPECT_EQ(mgr().getContent("a", "lightStr", "lightCode"), "second");
  EXPECT_TRUE(mgr().getContent("zzz", "lightStr", "lightCode").isNull());
  // A record without a name is refused.
  EXPECT_FALSE(mgr().insertDownLoadList({}, "", "0"));

  // Sets scenename on every row whose lightStr is "a", and both rows change. The flag update below
  // also reaches both, so its count is 2.
  ASSERT_TRUE(mgr().updateColumType("scenename", "scene_6", "lightStr", "a"));
  EXPECT_EQ(mgr().getContent("scene_6", "scenename", "lightCode"), "second");
  ASSERT_TRUE(mgr().updateDownLoadFlag("1", "a"));
  EXPECT_EQ(mgr().returnCountWhere("isDownload", "1"), 2);
  EXPECT_EQ(mgr().returnCountWhere("isDownload", "0"), 0);

  // Column names are never taken from outside the table's own.
  EXPECT_FALSE(mgr().updateColumType("isDownload = '1', lightCode", "x", "lightStr", "a"));
  EXPECT_FALSE(mgr().updateColumType("id", "99", "lightStr", "a"));
  EXPECT_TRUE(mgr().getContent("a", "lightStr or 1=1 --", "lightCode").isNull());
  EXPECT_EQ(mgr().returnCountWhere("1=1 or isDownload", "x"), 0);
  EXPECT_TRUE(mgr().returnAllUnDownloadSceneVia("isDownload or 1=1", "x").isEmpty());
}

// A catalogue of thousands of scenes is searched by name for every scene of every reply, and by
// scene name and flag for the carousel: each such search uses an index, not the whole table.
TEST_F(DownLoadSceneMgrTest, ScenesAreFoundByNameSceneNameAndFlagThroughAnIndex) {
  ASSERT_EQ(mgr().storeCatalogueReply(json(R"({"code":1,"data":[{"light_name":"a"}]})"), kServer), 1);
  const QString table = platform::SqliteDatabase::quoteIdentifier(mgr().DownLoadListTable());
  // SQLite's EXPLAIN QUERY PLAN says "USING INDEX" or "USING COVERING INDEX" when a search goes
  // through an index, and "SCAN" when it reads the whole table.
  for (const char* column : {"lightStr", "scenename", "isDownload"}) {
    SCOPED_TRACE(column);
    QString plan;
    for (const QVariantMap& step : mgr().DownLoadSceneDB().query(
             QString("explain query plan select id from %1 where %2 = ?").arg(table, column), {"a"}))
      plan += step.value("detail").toString() + "; ";
    EXPECT_TRUE(plan.contains("USING INDEX") || plan.contains("USING COVERING INDEX")) << plan.toStdString();
  }
}
