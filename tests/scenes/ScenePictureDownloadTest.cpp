#include "common/Helpers.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/ImageLoader.h"
#include "scenes/DownLoadSceneMgr.h"
#include "scenes/ScenePictureDownload.h"
#include "support/DevServerFixture.h"
#include "support/TestTime.h"
#include "support/RecordingHttpServer.h"

#include <QBuffer>
#include <QDir>
#include <QSet>
#include <QImageReader>

namespace {

// The home screen's side of a download: what it was told, in order.
class Delegate : public QObject {
  Q_OBJECT
public:
  QList<std::pair<int, QString>> finished;
public slots:
  void finishDownloadNewSceneReturn(int page, const QString& name) { finished.append({page, name}); }
};

// A catalogue record whose pictures are the server's drawn "starry" or "coast" scene; `count`
// paths from bg0 on.
QVariantMap sceneRecord(const QString& name, const QString& look, int count = 14) {
  const QStringList keys = {"nav_img_path", "bottom_img_path", "middle_img", "background_img", "left_img1",
                            "left_img2", "left_img3", "left_img4", "left_img5", "right_img1", "right_img2",
                            "right_img3", "right_img4", "right_img5"};
  QVariantMap r{{"light_name", name}, {"light_code", "C0DE" + look.toUpper()}};
  for (int i = 0; i < count; ++i) {
    const QString file = i == 0 ? "nav" : QString("bg%1").arg(i);
    r.insert(keys.at(i), QString("/upload/scenes/%1/%2.png").arg(look, file));
  }
  return r;
}

class ScenePictureDownloadTest : public DevServerFixture {
protected:
  void SetUp() override {
    DevServerFixture::SetUp();
    signIn("42");
  }
  void signIn(const QString& uid) {
    platform::UserDefaults::standard().setString("uid", uid);
    ASSERT_TRUE(catalogue().createDownLoadListTable());
  }
  static DownLoadSceneMgr& catalogue() { return DownLoadSceneMgr::shareInstance(); }
  void offer(const QList<QVariantMap>& records) {
    QVariantList data;
    for (const QVariantMap& r : records) data.append(r);
    ASSERT_TRUE(catalogue().storeCatalogueReply({{"code", 1}, {"data", data}}, QUrl(server().url())).has_value());
  }
  ScenePictureDownload* start(const QString& name, int page) {
    ScenePictureDownload* d = ScenePictureDownload::start(name, page, &delegate, platform::ImageLoader::shared());
    if (d) {
      QObject::connect(d, &ScenePictureDownload::finished, &delegate, [this](int, const QString& n, int number) {
        numbers.insert(n, number);
      });
      QObject::connect(d, &ScenePictureDownload::failed, &delegate, [this](int, const QString& n) { failures << n; });
    }
    return d;
  }
  // Waits until no download of these scenes runs any more.
  bool allDone(const QStringList& names) {
    return waitFor([&] {
      settle();
      for (const QString& n : names)
        if (ScenePictureDownload::isRunning(n)) return false;
      return true;
    });
  }
  static QString row(const QString& name, const char* column) { return catalogue().getContent(name, "lightStr", column); }
  static QStringList filesIn(const QString& folder) { return QDir(folder).entryList(QDir::Files, QDir::Name); }

  Delegate delegate;
  QHash<QString, int> numbers;
  QStringList failures;
};

}  // namespace

TEST_F(ScenePictureDownloadTest, TheFirstDownloadBecomesScene6WithEveryPictureAsPng) {
  offer({sceneRecord("星空", "starry")});
  ASSERT_TRUE(start("星空", 5));
  ASSERT_TRUE(allDone({"星空"}));
  EXPECT_EQ(delegate.finished, (QList<std::pair<int, QString>>{{5, "星空"}}));
  EXPECT_EQ(row("星空", "scenename"), "scene_6");
  EXPECT_EQ(row("星空", "isDownload"), "1");
  const QString folder = DownLoadSceneMgr::sceneFolderPath(6);
  EXPECT_TRUE(folder.endsWith("/Tesma_42/scene_6")) << folder.toStdString();
  QStringList expected{"scene_6_nav.png"};
  for (int i = 1; i <= 13; ++i) expected << QString("scene_6_bg%1.png").arg(i);
  expected.sort();
  EXPECT_EQ(filesIn(folder), expected);
  for (const QString& f : expected) {
    QImageReader reader(QDir(folder).filePath(f));
    EXPECT_EQ(reader.format(), "png") << f.toStdString();
    EXPECT_FALSE(reader.read().isNull()) << f.toStdString();
  }
  // Nothing of the download's own working folder is left behind.
  EXPECT_EQ(QDir(QFileInfo(folder).path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList{"scene_6"});
}

// Scene pictures are public media: a server that hands them on to another host (as media hosts
// do) still gets the scene downloaded.
TEST_F(ScenePictureDownloadTest, PicturesHandedOnToAnotherHostAreFetchedFromThere) {
  const QVariantMap record = sceneRecord("星空", "starry");
  // The server in use sits on another loopback address and sends every picture to the server
  // that has them.
  RecordingHttpServer mediaFront(QHostAddress("127.0.0.2"));
  ASSERT_TRUE(mediaFront.isListening());
  for (const QVariant& path : record)
    if (path.toString().startsWith("/upload/"))
      mediaFront.redirect(path.toString().toUtf8(), 302, (server().url() + path.toString()).toUtf8());
  offer({record});
  qputenv("KELVOR_SERVER_URL", mediaFront.url("").toEncoded());
  ASSERT_TRUE(start("星空", 5));
  ASSERT_TRUE(allDone({"星空"}));
  EXPECT_TRUE(failures.isEmpty());
  EXPECT_EQ(delegate.finished, (QList<std::pair<int, QString>>{{5, "星空"}}));
  EXPECT_EQ(row("星空", "isDownload"), "1");
  EXPECT_EQ(filesIn(DownLoadSceneMgr::sceneFolderPath(6)).size(), 14);
  // Every picture was asked for at the front. (Qt may send a GET again on a new connection when
  // the server's close overtakes its answer, as it can in a slow build; that is no second fetch.)
  QSet<QByteArray> asked;
  for (const auto& r : mediaFront.requests()) asked.insert(r.method + ' ' + r.path);
  EXPECT_EQ(asked.size(), 14);
}

TEST_F(ScenePictureDownloadTest, FinishesOnceAfterTheLastOfItsPictures) {
  offer({sceneRecord("星空", "starry", 12)});
  // The twelfth picture (bg11) comes late.
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  QImage(40, 40, QImage::Format_RGB32).save(&buffer, "PNG");
  server().setCannedReply("/upload/scenes/starry/bg11.png", {200, "image/png", png, TestTime::limitMs(1500)});
  ScenePictureDownload* download = start("星空", 5);
  ASSERT_TRUE(download);
  EXPECT_EQ(download->pictureCount(), 12);
  // Every picture asked for and the last still on its way: nothing is numbered or flagged yet.
  ASSERT_TRUE(waitFor([this] {
    settle();
    return server().requestCount("/upload/scenes/starry/bg11.png") == 1;
  }));
  settle();
  EXPECT_TRUE(ScenePictureDownload::isRunning("星空"));
  EXPECT_FALSE(QDir(DownLoadSceneMgr::sceneFolderPath(6)).exists());
  EXPECT_EQ(row("星空", "isDownload"), "0");
  EXPECT_TRUE(delegate.finished.isEmpty());
  ASSERT_TRUE(allDone({"星空"}));
  EXPECT_EQ(delegate.finished.size(), 1);
  EXPECT_EQ(numbers.value("星空"), 6);
  EXPECT_EQ(filesIn(DownLoadSceneMgr::sceneFolderPath(6)).size(), 12);
  EXPECT_TRUE(QFile::exists(DownLoadSceneMgr::scenePictureFile(6, 11)));
  EXPECT_FALSE(QFile::exists(DownLoadSceneMgr::scenePictureFile(6, 12)));
}

TEST_F(ScenePictureDownloadTest, DownloadsRunningTogetherGetTheirOwnNumbersAndPictures) {
  offer({sceneRecord("星空", "starry"), sceneRecord("海岸", "coast")});
  // Both scenes' pictures arrive on the loader's threads at the same time.
  ASSERT_TRUE(start("海岸", 6));
  ASSERT_TRUE(start("星空", 5));
  // A second tap on a scene that is coming in starts nothing new.
  EXPECT_FALSE(start("星空", 5));
  ASSERT_TRUE(allDone({"星空", "海岸"}));
  EXPECT_EQ(delegate.finished.size(), 2);
  ASSERT_EQ(QSet<int>(numbers.begin(), numbers.end()), (QSet<int>{6, 7}));
  for (const QString& name : {QString("星空"), QString("海岸")}) {
    SCOPED_TRACE(name.toStdString());
    const int n = numbers.value(name);
    EXPECT_EQ(row(name, "scenename"), QString("scene_%1").arg(n));
    EXPECT_EQ(filesIn(DownLoadSceneMgr::sceneFolderPath(n)).size(), 14);
  }
  // Each folder holds its own scene's pictures.
  const QImage starryNav(DownLoadSceneMgr::scenePictureFile(numbers.value("星空"), 0));
  const QImage coastNav(DownLoadSceneMgr::scenePictureFile(numbers.value("海岸"), 0));
  ASSERT_FALSE(starryNav.isNull());
  EXPECT_NE(starryNav, coastNav);
  EXPECT_EQ(catalogue().getContent(QString("scene_%1").arg(numbers.value("星空")), "scenename", "lightCode"), "C0DESTARRY");
}

TEST_F(ScenePictureDownloadTest, OneFailedPictureLeavesTheSceneNotDownloadedAndATapTriesAgain) {
  offer({sceneRecord("星空", "starry")});
  server().setCannedReply("/upload/scenes/starry/bg7.png", {404, "text/html", "{}", 0});
  ASSERT_TRUE(start("星空", 5));
  ASSERT_TRUE(allDone({"星空"}));
  EXPECT_EQ(failures, QStringList{"星空"});
  EXPECT_TRUE(delegate.finished.isEmpty());
  EXPECT_EQ(row("星空", "isDownload"), "0");
  EXPECT_EQ(row("星空", "scenename"), "");
  EXPECT_FALSE(QDir(DownLoadSceneMgr::sceneFolderPath(6)).exists());

  server().clearCannedReplies();
  ASSERT_TRUE(start("星空", 5));
  ASSERT_TRUE(allDone({"星空"}));
  EXPECT_EQ(row("星空", "isDownload"), "1");
  EXPECT_EQ(row("星空", "scenename"), "scene_6");
}

TEST_F(ScenePictureDownloadTest, ASceneWithoutPicturesNeverCountsAsDownloaded) {
  offer({QVariantMap{{"light_name", "空白"}}});
  ASSERT_TRUE(start("空白", 5));
  ASSERT_TRUE(allDone({"空白"}));
  EXPECT_EQ(failures, QStringList{"空白"});
  EXPECT_EQ(row("空白", "isDownload"), "0");
}

TEST_F(ScenePictureDownloadTest, EachUserKeepsTheirOwnPictureFolders) {
  offer({sceneRecord("星空", "starry")});
  ASSERT_TRUE(start("星空", 5));
  ASSERT_TRUE(allDone({"星空"}));
  const QString first = DownLoadSceneMgr::sceneFolderPath(6);

  signIn("43");
  offer({sceneRecord("海岸", "coast")});
  ASSERT_TRUE(start("海岸", 5));
  ASSERT_TRUE(allDone({"海岸"}));
  const QString second = DownLoadSceneMgr::sceneFolderPath(6);
  EXPECT_NE(first, second);
  EXPECT_NE(QImage(QDir(first).filePath("scene_6_nav.png")), QImage(QDir(second).filePath("scene_6_nav.png")));
  EXPECT_EQ(filesIn(first).size(), 14);
}

// Picture paths are kept relative to the server, so the scenes it offered download after its
// address changes: the same server by another name, or moved to another port.
TEST_F(ScenePictureDownloadTest, ScenesOfferedBeforeTheServerAddressChangedStillDownload) {
  offer({sceneRecord("星空", "starry"), sceneRecord("海岸", "coast")});
  qputenv("KELVOR_SERVER_URL", QString("http://localhost:%1").arg(QUrl(server().url()).port()).toUtf8());
  ASSERT_TRUE(start("星空", 5));
  ASSERT_TRUE(allDone({"星空"}));
  EXPECT_TRUE(failures.isEmpty());
  EXPECT_EQ(row("星空", "isDownload"), "1");

  const int oldPort = QUrl(server().url()).port();
  restartServer();
  ASSERT_NE(QUrl(server().url()).port(), oldPort);
  ASSERT_TRUE(start("海岸", 6));
  ASSERT_TRUE(allDone({"海岸"}));
  EXPECT_TRUE(failures.isEmpty());
  EXPECT_EQ(row("海岸", "isDownload"), "1");
  EXPECT_EQ(filesIn(DownLoadSceneMgr::sceneFolderPath(7)).size(), 14);
}

// Rows an earlier version stored hold full addresses: those of the server in use (by any of
// its loopback names) still download; another server's are refused, and the download says so.
TEST_F(ScenePictureDownloadTest, FullAddressesStoredEarlierDownloadFromTheSameServerOnly) {
  const int port = QUrl(server().url()).port();
  struct Case {
    const char* name;
    QString storedBase;  // what the row's addresses begin with
    bool downloads;
  };
  const QList<Case> cases = {
      {"same address", QString("http://127.0.0.1:%1").arg(port), true},
      {"loopback by name", QString("http://localhost:%1").arg(port), true},
      {"another port", QString("http://127.0.0.1:%1").arg(port == 1 ? 2 : port - 1), false},
      {"another host", "http://evil.example", false},
  };
  for (const Case& c : cases) {
    QVariantMap record = sceneRecord(c.name, "starry");
    for (auto it = record.begin(); it != record.end(); ++it)
      if (it.value().toString().startsWith("/upload/")) it.value() = c.storedBase + it.value().toString();
    ASSERT_TRUE(catalogue().insertDownLoadList(record, "", "0"));
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    failures.clear();
    ScenePictureDownload* download = start(c.name, 5);
    ASSERT_TRUE(download);
    bool refused = false;
    QObject::connect(download, &ScenePictureDownload::failed, &delegate,
                     [&refused, download] { refused = download->addressRefused(); });
    ASSERT_TRUE(allDone({c.name}));
    EXPECT_EQ(row(c.name, "isDownload"), c.downloads ? "1" : "0");
    EXPECT_EQ(failures.isEmpty(), c.downloads);
    EXPECT_EQ(refused, !c.downloads);
  }
}

#include "ScenePictureDownloadTest.moc"
