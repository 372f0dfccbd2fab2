#include "app/AppConfig.h"
#include "common/Helpers.h"
#include "devserver/CloudStandIn.h"
#include "media/PhotoManager.h"
#include "media/TesmaDownLoadManager.h"
#include "media/TesmaUpLoadManager.h"
#include "platform/foundation/ProcessMark.h"
#include "platform/net/FileDownloader.h"
#include "platform/photos/PhotoLibrary.h"
#include "platform/sqlite/SqliteDatabase.h"
#include "support/DevServerFixture.h"
#include "support/ChildProcesses.h"
#include "support/LocalUser.h"
#include "support/TestTime.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QFile>
#include <QImageReader>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <optional>

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

using platform::PhotoLibrary;

namespace {

QByteArray randomBytes(int n, quint32 seed) {
  QRandomGenerator gen(seed);
  QByteArray bytes(n, Qt::Uninitialized);
  for (char& c : bytes) c = char(gen.bounded(256));
  return bytes;
}

QByteArray readFile(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeFile(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// A canned application-server reply that the session check lets through.
devserver::DevServer::CannedReply sessionReply(const QString& session, QJsonObject body) {
  body["login_state"] = 1;
  body["session_id"] = session;
  return {200, "text/html", QJsonDocument(body).toJson(QJsonDocument::Compact)};
}

}  // namespace

class MediaTransferTest : public DevServerFixture {
protected:
  void SetUp() override {
    options.kdfIterations = 2000;
    DevServerFixture::SetUp();
    signIn("13800138000");
  }

  // A phone user signed in on both sides.
  void signIn(const QString& mobile) {
    userId = server().addUser(mobile, "abc123");
    session = server().createSession(userId);
    AppConfig::shareInstance().setMobile(mobile, "abc123", QString::number(userId), session);
    AppConfig::shareInstance().setLoginType(1);
  }

  QString album() const { return Helpers::returnAlbumNameWithUid(); }

  // Saves into the user's album; the asset URL.
  QString addPhoto(const QColor& color) {
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(color);
    QString url;
    PhotoLibrary::instance().saveImage(image, 1, album(), [&](const QString& u, const QString&) { url = u; });
    EXPECT_TRUE(waitFor([&] { return !url.isEmpty(); }));
    return url;
  }
  QString addVideo(const QByteArray& bytes, const QString& name = "clip.mov") {
    const QString source = QDir(dataDir()).filePath("src-" + name);
    EXPECT_TRUE(writeFile(source, bytes));
    QString url;
    PhotoLibrary::instance().saveVideo(source, album(), [&](const QString& u, const QString&) { url = u; });
    EXPECT_TRUE(waitFor([&] { return !url.isEmpty(); }));
    return url;
  }

  // Runs an upload and waits until the walk is over and every item ended and was answered.
  struct RunResult {
    int walked = -1;
    QStringList uploaded, refused, recorded, unrecorded;
  };
  RunResult runUpload(int expectedReports) {
    auto& up = TesmaUpLoadManager::shareInstance();
    RunResult r;
    QObject scope;
    QObject::connect(&up, &TesmaUpLoadManager::walkFinished, &scope, [&](int n) { r.walked = n; });
    QObject::connect(&up, &TesmaUpLoadManager::itemUploadEnded, &scope,
                     [&](const QString& url, bool ok) { (ok ? r.uploaded : r.refused) << url; });
    QObject::connect(&up, &TesmaUpLoadManager::itemReported, &scope,
                     [&](const QString& url, bool ok) { (ok ? r.recorded : r.unrecorded) << url; });
    up.upLoadImagesWhichUnload();
    EXPECT_TRUE(waitFor([&] {
      return r.walked >= 0 && up.pendingCount() == 0 && r.recorded.size() + r.unrecorded.size() >= expectedReports;
    }, 20000));
    return r;
  }

  QString videoKeptAt(const QString& assetUrl) {
    return server().cloud().videoPath("tesma", Helpers::getPhotoALAssetIdViaPropertyURLs(assetUrl) + ".mov");
  }

  qint64 userId = 0;
  QString session;
};

TEST_F(MediaTransferTest, AnUploadRunSendsEveryPhotoAndVideoOnceAndTheNextRunSkipsThem) {
  const QString photo = addPhoto(Qt::red);
  const QByteArray clip = randomBytes(3 * 1024 * 1024 + 17, 7);  // more than one copy piece
  const QString video = addVideo(clip);

  const RunResult first = runUpload(2);
  EXPECT_EQ(first.walked, 2);
  EXPECT_EQ(QSet<QString>(first.recorded.begin(), first.recorded.end()), QSet<QString>({photo, video}));
  const QString key = Helpers::getPhotoALAssetIdViaPropertyURLs(photo);
  EXPECT_FALSE(QImage(server().cloud().imagePath(key)).isNull());
  EXPECT_EQ(readFile(videoKeptAt(video)), clip);
  EXPECT_EQ(server().lastFields("/app/mirror/upload_mirror_img").value("img").toString(), key);
  EXPECT_EQ(server().lastFields("/app/mirror/upload_mirror_video").value("video").toString(),
            Helpers::getPhotoALAssetIdViaPropertyURLs(video) + ".mov");
  // The cache copy was only for the upload.
  EXPECT_TRUE(QDir(TesmaUpLoadManager::uploadCacheDirectory()).entryList(QDir::Files).isEmpty());

  const int stored = server().cloud().uploadCount();
  const RunResult second = runUpload(0);
  EXPECT_EQ(second.walked, 0);
  EXPECT_EQ(server().cloud().uploadCount(), stored);
}

TEST_F(MediaTransferTest, AVideoIsUploadedAsItIsEvenWhenAnEarlierCopyWasLeftInTheCache) {
  const QByteArray clip = randomBytes(1500000, 3);
  const QString video = addVideo(clip);
  const QString leftover =
      QDir(TesmaUpLoadManager::uploadCacheDirectory()).filePath(Helpers::getPhotoALAssetIdViaPropertyURLs(video) + ".mov");
  ASSERT_TRUE(writeFile(leftover, randomBytes(4000000, 9)));

  const RunResult r = runUpload(1);
  EXPECT_EQ(r.recorded, QStringList{video});
  EXPECT_EQ(readFile(videoKeptAt(video)), clip);
  EXPECT_FALSE(QFile::exists(leftover));
}

// What an item's record and the store's and server's answers make of it.
TEST_F(MediaTransferTest, AnItemIsRecordedOnlyWhenTheStoreTookItAndTheServerAcceptedItsReport) {
  struct Case {
    const char* name;
    bool video;
    bool recordedBefore;
    bool storeTakesIt;
    int reportCode;
    bool uploaded, recorded;
  };
  const Case cases[] = {
      {"photo already recorded", false, true, true, 1, false, true},
      {"photo refused by the store", false, false, false, 1, false, false},
      {"photo report refused", false, false, true, 0, true, false},
      {"photo reported", false, false, true, 1, true, true},
      {"video already recorded", true, true, true, 1, false, true},
      {"video refused by the store", true, false, false, 1, false, false},
      {"video report refused", true, false, true, 0, true, false},
      {"video reported", true, false, true, 1, true, true},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    signIn(QString("1390000%1").arg(1000 + n++));  // a fresh user: a fresh album and table
    const QString url = c.video ? addVideo(randomBytes(1000, n)) : addPhoto(QColor(n * 20, 0, 0));
    if (c.recordedBefore) ASSERT_TRUE(PhotoManager::shareInstance().insertPhoto(url, "0"));
    server().clearCannedReplies();
    if (!c.storeTakesIt)
      server().setCannedReply("/uptoken.php", {200, "text/html", R"({"code":1,"img_token":"forged","video_token":"forged"})"});
    const char* report = c.video ? "/app/mirror/upload_mirror_video" : "/app/mirror/upload_mirror_img";
    if (c.reportCode != 1) server().setCannedReply(report, sessionReply(session, {{"code", c.reportCode}, {"msg", "不行"}}));

    const RunResult r = runUpload(c.storeTakesIt && !c.recordedBefore ? 1 : 0);
    EXPECT_EQ(r.uploaded.contains(url), c.uploaded);
    EXPECT_EQ(PhotoManager::shareInstance().isExsitPhotoAsset(url), c.recorded);
  }
}

// A run without both tokens walks nothing, and still ends, saying why.
TEST_F(MediaTransferTest, TokenRepliesThatGiveNoTokensEndTheRunAndAFailedOneUploadsNothing) {
  addPhoto(Qt::green);
  addVideo(randomBytes(2000, 1));
  struct Case {
    const char* name;
    devserver::DevServer::CannedReply reply;
    bool walks;
  };
  const Case cases[] = {
      {"JSON null", {200, "text/html", "null"}, false},
      {"no video token", {200, "text/html", R"({"code":1,"img_token":"x"})"}, false},
      {"server error", {500, "text/html", "oops"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server().setCannedReply("/uptoken.php", c.reply);
    int walked = -1;
    std::optional<QString> ended;
    QObject scope;
    QObject::connect(&TesmaUpLoadManager::shareInstance(), &TesmaUpLoadManager::walkFinished, &scope,
                     [&](int count) { walked = count; });
    QObject::connect(&TesmaUpLoadManager::shareInstance(), &TesmaUpLoadManager::runEnded, &scope,
                     [&](const QString& error) { ended = error; });
    TesmaUpLoadManager::shareInstance().upLoadImagesWhichUnload();
    ASSERT_TRUE(waitFor([&] { return ended.has_value(); }, 10000));
    EXPECT_EQ(ended->isEmpty(), c.walks) << ended->toStdString();
    if (!c.walks) EXPECT_TRUE(ended->contains("token"));
    EXPECT_EQ(walked, c.walks ? 2 : -1);
    EXPECT_EQ(server().cloud().uploadCount(), 0);
    EXPECT_TRUE(PhotoManager::shareInstance().getPhotoUrl().isEmpty());
  }
}

TEST_F(MediaTransferTest, AVideoWhoseCacheCopyCannotBeWrittenEndsWithoutAnUpload) {
  const QString video = addVideo(randomBytes(5000, 2));
  // A folder where the copy should go: it cannot be opened as a file.
  ASSERT_TRUE(QDir().mkpath(
      QDir(TesmaUpLoadManager::uploadCacheDirectory()).filePath(Helpers::getPhotoALAssetIdViaPropertyURLs(video) + ".mov")));
  const RunResult r = runUpload(0);
  EXPECT_EQ(r.refused, QStringList{video});
  EXPECT_EQ(server().cloud().uploadCount(), 0);
  EXPECT_FALSE(PhotoManager::shareInstance().isExsitPhotoAsset(video));
}

TEST_F(MediaTransferTest, ASecondUserInTheSameProcessHasRecordsOfTheirOwn) {
  const QString first = addPhoto(Qt::blue);
  ASSERT_EQ(runUpload(1).recorded, QStringList{first});
  signIn("13900001111");
  EXPECT_TRUE(PhotoManager::shareInstance().getPhotoUrl().isEmpty());
  const QString second = addPhoto(Qt::yellow);
  EXPECT_EQ(runUpload(1).recorded, QStringList{second});
}

TEST_F(MediaTransferTest, CancelWithoutARunSaysThereIsNone) {
  QStringList lines;
  static QStringList* sink = nullptr;
  sink = &lines;
  auto previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& m) { *sink << m; });
  TesmaUpLoadManager::shareInstance().cancelUpLoad();
  settle();
  qInstallMessageHandler(previous);
  EXPECT_TRUE(lines.contains("后台没有上传"));
}

TEST_F(MediaTransferTest, TheUploaderReadsNothingOutsideTheLibrary) {
  const QString real = addVideo(randomBytes(3000, 4));
  const platform::PhotoAlbum folder = PhotoLibrary::instance().album(album());
  const QByteArray secret = "root:x:0:0:secret\n";
  const QString outside = QDir(dataDir()).filePath("outside/passwd");
  ASSERT_TRUE(writeFile(outside, secret));
  ASSERT_TRUE(QFile::link(outside, QDir(folder.path).filePath("VID_link.MOV")));
  // A hard link is a second name of the same file: its real path is inside the folder.
  ASSERT_EQ(::link(QFile::encodeName(outside).constData(), QFile::encodeName(QDir(folder.path).filePath("VID_hard.MOV")).constData()), 0)
      << std::strerror(errno);
  // Index rows another program could have written: one naming each link, one climbing out.
  platform::SqliteDatabase index;
  ASSERT_TRUE(index.open(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + "/PhotoLibrary.db"));
  const struct {
    const char* id;
    QString file;
  } planted[] = {
      {"LINKED-0001", QDir(PhotoLibrary::instance().rootPath()).relativeFilePath(QDir(folder.path).filePath("VID_link.MOV"))},
      {"CLIMBS-0002", QDir(PhotoLibrary::instance().rootPath()).relativeFilePath(outside)},
      {"HARDLN-0003", QDir(PhotoLibrary::instance().rootPath()).relativeFilePath(QDir(folder.path).filePath("VID_hard.MOV"))},
  };
  for (const auto& p : planted)
    ASSERT_TRUE(index.execute("INSERT INTO assets (id, album, file, ext, type, created, orientation) VALUES (?, ?, ?, 'MOV', ?, 0, 1)",
                              {p.id, folder.id, p.file, platform::PhotoAsset::kTypeVideo}));
  index.close();

  const RunResult r = runUpload(1);
  EXPECT_EQ(r.recorded, QStringList{real});
  for (const auto& p : planted) {
    SCOPED_TRACE(p.id);
    const QString url = platform::PhotoAsset::urlFor(p.id, "MOV");
    EXPECT_TRUE(r.refused.contains(url));
    EXPECT_FALSE(QFile::exists(server().cloud().videoPath("tesma", QString(p.id) + ".mov")));
  }
}

// ---- the transfer tool, run as a person runs it ----

namespace {

struct ToolRun {
  bool ended = false;
  int exitCode = -1;
  QString out, err;
};

ToolRun runTool(const QStringList& args, const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment()) {
  QProcess tool;
  tool.setProcessEnvironment(env);
  tool.start(KELVOR_TRANSFER_TOOL, args);
  ToolRun run;
  // The server answers from threads of its own: waiting here holds nothing up.
  run.ended = tool.waitForFinished(30000);
  if (!run.ended) {
    tool.kill();
    tool.waitForFinished();
  }
  run.exitCode = tool.exitCode();
  run.out = QString::fromUtf8(tool.readAllStandardOutput());
  run.err = QString::fromUtf8(tool.readAllStandardError());
  return run;
}

}  // namespace

// Every run ends, and one that could not do its work says why and exits with 1.
TEST_F(MediaTransferTest, EveryToolRunEndsAndAFailedOneSaysWhyAndExitsWithOne) {
  addPhoto(Qt::cyan);
  const QString libraryFile = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + "/PhotoLibrary.db";
  struct Case {
    const char* name;
    const char* what;
    std::function<void(QProcessEnvironment&)> arrange;
    const char* says;  // a piece of the message on the error output
  };
  platform::SqliteDatabase holder;
  const Case cases[] = {
      {"upload, token reply null", "upload",
       [&](QProcessEnvironment&) { server().setCannedReply("/uptoken.php", {200, "text/html", "null"}); }, "token"},
      {"upload, no video token", "upload",
       [&](QProcessEnvironment&) {
         server().setCannedReply("/uptoken.php", {200, "text/html", R"({"code":1,"img_token":"x"})"});
       },
       "token"},
      {"upload, library refused", "upload",
       [&](QProcessEnvironment& env) { env.insert("KELVOR_PHOTOS_PERMISSION", "denied"); }, "denied"},
      {"upload, library index locked by another program", "upload",
       [&](QProcessEnvironment&) {
         ASSERT_TRUE(holder.open(libraryFile));
         ASSERT_TRUE(holder.execute("BEGIN EXCLUSIVE"));
       },
       "locked"},
      {"download, list replies without a session verdict", "download",
       [&](QProcessEnvironment&) {
         const QByteArray bare = R"({"code":1,"data":[]})";
         server().setCannedReply("/app/mirror/mirror_img", {200, "text/html", bare});
         server().setCannedReply("/app/mirror/mirror_video", {200, "text/html", bare});
       },
       "list"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server().clearCannedReplies();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    c.arrange(env);
    const ToolRun run = runTool({c.what, "--mobile", "13800138000", "--password", "abc123"}, env);
    holder.close();
    EXPECT_TRUE(run.ended);
    EXPECT_EQ(run.exitCode, 1) << run.out.toStdString();
    EXPECT_TRUE(run.err.contains(c.says, Qt::CaseInsensitive)) << run.err.toStdString();
  }
}

// The last item to end is counted too: the run's result comes after everyone heard of it.
TEST_F(MediaTransferTest, TheToolCountsEveryFailedItemAndExitsWithOneForAnyFailure) {
  int user = 0;
  for (const char* what : {"upload", "download"}) {
    for (int failing = 1; failing <= 3; ++failing) {
      SCOPED_TRACE(QString("%1, %2 failing").arg(what).arg(failing).toStdString());
      const QString mobile = QString("1370000%1").arg(1000 + user++);
      signIn(mobile);  // a fresh user: an album and records of their own
      server().clearCannedReplies();
      if (QString(what) == "upload") {
        for (int i = 0; i < failing; ++i) addPhoto(QColor(40 * i, 90, 0));
        // Tokens the store does not know: it refuses every photo.
        server().setCannedReply("/uptoken.php", {200, "text/html", R"({"code":1,"img_token":"forged","video_token":"forged"})"});
      } else {
        QStringList missing;  // listed, but not in the store
        for (int i = 0; i < failing; ++i) missing << QString("gone-%1.mov").arg(i);
        QJsonArray data;
        for (const QString& p : missing) data.append(QJsonObject{{"video_path", p}});
        server().setCannedReply("/app/mirror/mirror_img", sessionReply(session, {{"code", 1}, {"data", QJsonArray()}}));
        server().setCannedReply("/app/mirror/mirror_video", sessionReply(session, {{"code", 1}, {"data", data}}));
      }
      const ToolRun run = runTool({what, "--mobile", mobile, "--password", "abc123"});
      EXPECT_TRUE(run.ended);
      EXPECT_EQ(run.exitCode, 1) << run.out.toStdString() << run.err.toStdString();
      EXPECT_TRUE(run.err.contains(QString("%1 item(s)").arg(failing))) << run.err.toStdString();
    }
  }
}

// A run that did its work says what it did and warns of nothing: the tool has no screens, so it
// has no signed-in root to show either.
TEST_F(MediaTransferTest, AToolRunThatDidItsWorkWarnsOfNothing) {
  addPhoto(Qt::magenta);
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_MESSAGE_PATTERN", "%{type} %{category}: %{message}");
  for (const char* what : {"upload", "download"}) {
    SCOPED_TRACE(what);
    const ToolRun run = runTool({what, "--mobile", "13800138000", "--password", "abc123"}, env);
    EXPECT_TRUE(run.ended);
    EXPECT_EQ(run.exitCode, 0) << run.out.toStdString() << run.err.toStdString();
    QStringList warnings;
    for (const QString& line : run.err.split('\n'))
      if (line.startsWith("warning") || line.startsWith("critical") || line.startsWith("fatal")) warnings << line;
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join("\n").toStdString();
  }
}

// ---- downloads ----

class MediaDownloadTest : public MediaTransferTest {
protected:
  // The system's temporary folder is this test's own, so what a download might leave there shows
  // (it keeps its partial files in a private folder of the app's cache instead).
  void SetUp() override {
    ASSERT_TRUE(m_tmp.isValid());
    m_oldTmp = qgetenv("TMPDIR");
    qputenv("TMPDIR", m_tmp.path().toUtf8());
    MediaTransferTest::SetUp();
  }
  void TearDown() override {
    MediaTransferTest::TearDown();
    if (m_oldTmp.isNull())
      qunsetenv("TMPDIR");
    else
      qputenv("TMPDIR", m_oldTmp);
  }

  // Puts files into the cloud stand-in as if uploaded earlier.
  void storeInCloud(const QString& image, const QString& video, const QByteArray& videoBytes) {
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::magenta);
    ASSERT_TRUE(QDir().mkpath(QFileInfo(server().cloud().imagePath(image)).absolutePath()));
    ASSERT_TRUE(picture.save(server().cloud().imagePath(image), "JPEG"));
    ASSERT_TRUE(writeFile(server().cloud().videoPath("tesma", video), videoBytes));
  }
  void listReplies(const QJsonObject& images, const QJsonObject& videos) {
    server().setCannedReply("/app/mirror/mirror_img", sessionReply(session, images));
    server().setCannedReply("/app/mirror/mirror_video", sessionReply(session, videos));
  }
  QJsonObject list(const char* key, const QStringList& paths) {
    QJsonArray data;
    for (const QString& p : paths) data.append(QJsonObject{{key, p}});
    return {{"code", 1}, {"data", data}};
  }
  QString tempDir() { return TesmaDownLoadManager::shareInstace().fileDownloader()->destinationDirectory(); }

private:
  QTemporaryDir m_tmp;
  QByteArray m_oldTmp;

protected:

  // Runs a download; the items that ended, with whether they were saved.
  QMap<QString, bool> runDownload(int expectedItems, bool* completed = nullptr) {
    auto& down = TesmaDownLoadManager::shareInstace();
    QMap<QString, bool> ended;
    QObject scope;
    QObject::connect(&down, &TesmaDownLoadManager::itemEnded, &scope,
                     [&](const QUrl& url, bool saved, const QString&) { ended[url.fileName()] = saved; });
    bool done = false;
    down.downLoadImagesWithTimeStamp(0, [&] { done = true; });
    EXPECT_FALSE(done);  // not before the replies
    EXPECT_TRUE(waitFor([&] { return done && ended.size() >= expectedItems && down.pendingCount() == 0; }, 20000));
    if (completed) *completed = done;
    return ended;
  }
  int albumCount() {
    return PhotoLibrary::instance().assets(PhotoLibrary::instance().album(album())).size();
  }
  // Files under `folder`, at any depth.
  static QStringList filesUnder(const QString& folder) {
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) files << QDir(folder).relativeFilePath(it.next());
    return files;
  }
  QStringList leftInTmp() const { return filesUnder(m_tmp.path()); }
  // Files in the downloads' work folders, every process's.
  QStringList leftInWorkFolders() const { return filesUnder(TesmaDownLoadManager::scratchParent()); }
  qint64 bytesInWorkFolders() const {
    qint64 n = 0;
    for (const QString& f : leftInWorkFolders()) n += QFileInfo(QDir(TesmaDownLoadManager::scratchParent()).filePath(f)).size();
    return n;
  }
};

TEST_F(MediaDownloadTest, ListedPhotosAndVideosAreSavedIntoTheUsersAlbumAndNoDownloadIsLeftBehind) {
  const QByteArray clip = randomBytes(2 * 1024 * 1024, 5);
  storeInCloud("p1.jpg", "v1.mov", clip);
  listReplies(list("img_path", {"p1.jpg"}), list("video_path", {"v1.mov"}));
  const QStringList before = QDir(tempDir()).entryList(QDir::Files | QDir::Hidden);

  const auto ended = runDownload(2);
  EXPECT_EQ(ended, (QMap<QString, bool>{{"p1.jpg", true}, {"v1.mov", true}}));
  const auto assets = PhotoLibrary::instance().assets(PhotoLibrary::instance().album(album()));
  ASSERT_EQ(assets.size(), 2);
  const auto video = std::find_if(assets.begin(), assets.end(), [](const auto& a) { return a.isVideo(); });
  ASSERT_NE(video, assets.end());
  EXPECT_EQ(readFile(video->filePath()), clip);
  EXPECT_EQ(QDir(tempDir()).entryList(QDir::Files | QDir::Hidden), before);
}

TEST_F(MediaDownloadTest, AnEmptyListDownloadsNothingAndARefusedKindLetsTheOtherGoOn) {
  storeInCloud("p1.jpg", "v1.mov", randomBytes(1000, 1));
  listReplies(list("img_path", {}), list("video_path", {"v1.mov"}));
  EXPECT_EQ(runDownload(1), (QMap<QString, bool>{{"v1.mov", true}}));

  listReplies(QJsonObject{{"code", 0}, {"msg", "不行"}}, list("video_path", {}));
  bool completed = false;
  EXPECT_TRUE(runDownload(0, &completed).isEmpty());
  EXPECT_TRUE(completed);
  EXPECT_EQ(albumCount(), 1);
}

TEST_F(MediaDownloadTest, ADownloadThatCannotBeSavedLeavesNothingInTheTemporaryFolder) {
  storeInCloud("p1.jpg", "v1.mov", randomBytes(300000, 1));
  listReplies(list("img_path", {}), list("video_path", {"v1.mov"}));
  PhotoLibrary::setAuthorizationStatus(PhotoLibrary::AuthorizationStatus::Denied);
  EXPECT_EQ(runDownload(1), (QMap<QString, bool>{{"v1.mov", false}}));
  EXPECT_EQ(leftInWorkFolders(), QStringList());
  EXPECT_EQ(leftInTmp(), QStringList());
}

// A process killed after its download, while the album save waits, leaves the downloaded file;
// the next run clears it.
TEST_F(MediaDownloadTest, WhatAKilledDownloadLeftIsClearedAtTheNextRun) {
  albumCount();  // the library's index exists
  const QString libraryFile = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + "/PhotoLibrary.db";
  platform::SqliteDatabase holder;
  const QByteArray clip = randomBytes(2 << 20, 4);
  QTcpServer store;  // once asked, holds the library's index, then serves the video whole
  ASSERT_TRUE(store.listen(QHostAddress::LocalHost));
  QObject::connect(&store, &QTcpServer::newConnection, &store, [&] {
    while (QTcpSocket* s = store.nextPendingConnection()) {
      QObject::connect(s, &QTcpSocket::readyRead, s, [&, s] {
        if (!s->readAll().contains("\r\n\r\n")) return;
        ASSERT_TRUE(holder.open(libraryFile));
        ASSERT_TRUE(holder.execute("BEGIN EXCLUSIVE"));
        s->write("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(clip.size()) + "\r\n\r\n" + clip);
        s->disconnectFromHost();
      });
    }
  });
  listReplies(list("img_path", {}), list("video_path", {"v7.mov"}));
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("KELVOR_CLOUD_VIDEO_DOWNLOAD_BASE", QString("http://127.0.0.1:%1/video/").arg(store.serverPort()));
  QProcess tool;
  tool.setProcessEnvironment(env);
  tool.start(KELVOR_TRANSFER_TOOL, {"download", "--mobile", "13800138000", "--password", "abc123"});
  // Killed once the whole video is downloaded and its save waits for the index.
  const bool downloaded = waitFor([&] { return bytesInWorkFolders() == clip.size(); }, 30000);
  tool.kill();
  ASSERT_TRUE(tool.waitForFinished());
  holder.close();
  ASSERT_TRUE(downloaded) << leftInWorkFolders().join(", ").toStdString();
  const QStringList left = leftInWorkFolders();

  listReplies(list("img_path", {}), list("video_path", {}));
  runDownload(0);
  EXPECT_EQ(leftInWorkFolders(), QStringList()) << "left by the killed process: " << left.join(", ").toStdString();
  EXPECT_EQ(leftInTmp(), QStringList());
}

// A work folder that is full or cannot be written is named as such.
TEST_F(MediaDownloadTest, AFullOrReadOnlyWorkFolderIsNamedAsTheCause) {
  storeInCloud("p1.jpg", "v1.mov", randomBytes(1 << 20, 3));
  listReplies(list("img_path", {}), list("video_path", {"v1.mov"}));
  const struct {
    const char* name;
    unsigned long flags;
    const char* options;
    const char* says;
  } cases[] = {
      {"full", 0, "size=64k,mode=0700", "no space left"},
      {"read-only", MS_RDONLY, "size=64k,mode=0700", "not writable"},
  };
  // The app's cache, where the work folders are.
  const QString cache = QFileInfo(TesmaDownLoadManager::scratchParent()).path();
  ASSERT_TRUE(QDir().mkpath(cache));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The tool runs with a small file system of its own over the cache; the mount lives and dies
    // with it (a mount namespace of its own, which needs the right to mount).
    const QByteArray at = QFile::encodeName(cache);
    const unsigned long flags = c.flags;
    const QByteArray options = c.options;
    QProcess tool;
    tool.setChildProcessModifier([at, flags, options] {
      if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
          ::mount("kelvor-test", at.constData(), "tmpfs", flags, options.constData()) != 0)
        ::_exit(77);
    });
    tool.start(KELVOR_TRANSFER_TOOL, {"download", "--mobile", "13800138000", "--password", "abc123"});
    ASSERT_TRUE(tool.waitForFinished(30000));
    if (tool.exitCode() == 77) GTEST_SKIP() << "no right to mount a file system here";
    const QString out = QString::fromUtf8(tool.readAllStandardOutput() + tool.readAllStandardError());
    EXPECT_EQ(tool.exitCode(), 1) << out.toStdString();
    EXPECT_TRUE(out.contains(c.says)) << out.toStdString();
    EXPECT_EQ(leftInTmp(), QStringList());
  }
}

TEST_F(MediaDownloadTest, PathsThatLeaveTheStoreAreNotFetched) {
  struct Case {
    QString path;
    bool fetched;
  };
  const QString base = "http://127.0.0.1:8766/image/";
  const Case cases[] = {
      {"a.jpg", true},          {"2026/12/a.jpg", true}, {"../x.jpg", false},
      {"a/../../x.jpg", false}, {"", false},             {"%2e%2e/x.jpg", false},  // an encoded climb is a climb
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.toStdString());
    const QUrl url = TesmaDownLoadManager::itemUrl(base, c.path);
    EXPECT_EQ(!url.isEmpty(), c.fetched);
    if (!url.isEmpty()) EXPECT_TRUE(url.toString().startsWith(base));
  }
}

TEST_F(MediaDownloadTest, ARepeatedDownloadAddsNothingAndWhatCameDownIsNotSentBack) {
  storeInCloud("p1.jpg", "v1.mov", randomBytes(5000, 8));
  listReplies(list("img_path", {"p1.jpg"}), list("video_path", {"v1.mov"}));
  ASSERT_EQ(runDownload(2).size(), 2);
  ASSERT_EQ(albumCount(), 2);

  runDownload(0);
  EXPECT_EQ(albumCount(), 2);

  const int stored = server().cloud().uploadCount();
  const RunResult up = runUpload(0);
  EXPECT_EQ(up.walked, 0);
  EXPECT_EQ(server().cloud().uploadCount(), stored);
}

TEST_F(MediaDownloadTest, ADroppedListReplyStillEndsTheRun) {
  storeInCloud("p1.jpg", "v1.mov", randomBytes(1000, 1));
  // Replies the session check drops: no verdict at all, and an expired session.
  server().setCannedReply("/app/mirror/mirror_img", {200, "text/html", R"({"code":1,"data":[{"img_path":"p1.jpg"}]})"});
  auto expired = QJsonObject{{"code", 1}, {"login_state", 4}, {"login_msg", "过期"}};
  server().setCannedReply("/app/mirror/mirror_video", {200, "text/html", QJsonDocument(expired).toJson()});
  bool completed = false;
  runDownload(0, &completed);
  EXPECT_TRUE(completed);
  EXPECT_EQ(albumCount(), 0);
}

// A list request answers its caller once: with the list of a "code" 1 reply, with nothing on a
// refusal, a failure or a reply the session check drops.
TEST_F(MediaDownloadTest, AListRequestAnswersOnceWithTheListOrWithNothing) {
  const struct Row {
    const char* what;
    devserver::DevServer::CannedReply reply;
    std::optional<int> items;
  } rows[] = {
      {"a list", sessionReply(session, list("img_path", {"a.jpg", "b.jpg"})), 2},
      {"a refusal", sessionReply(session, {{"code", 0}, {"msg", "不行"}}), {}},
      {"a failure", {500, "text/html", "oops"}, {}},
      {"a reply without a session verdict", {200, "text/html", R"({"code":1,"data":[]})"}, {}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    server().setCannedReply("/app/mirror/mirror_img", r.reply);
    int calls = 0;
    std::optional<QVariantList> got;
    TesmaDownLoadManager::shareInstace().requestNewestImageFromServeViaTime(0, [&](const std::optional<QVariantList>& items) {
      ++calls;
      got = items;
    });
    ASSERT_TRUE(waitFor([&] { return calls > 0; }));
    ASSERT_TRUE(networkIdle());
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(got.has_value(), r.items.has_value());
    if (got && r.items) EXPECT_EQ(got->size(), *r.items);
  }
}

TEST_F(MediaDownloadTest, ADownloadedVideoIsMovedIntoTheAlbumNotCopied) {
  const QByteArray clip = randomBytes(1 << 20, 6);
  const QString downloaded = QDir(tempDir()).filePath("v9.mov");
  ASSERT_TRUE(writeFile(downloaded, clip));
  struct stat before {};
  ASSERT_EQ(::stat(QFile::encodeName(downloaded).constData(), &before), 0);
  std::optional<bool> saved;
  TesmaDownLoadManager::shareInstace().saveVideoToAlbum(downloaded, [&](bool ok, const QString&) { saved = ok; });
  ASSERT_TRUE(waitFor([&] { return saved.has_value(); }));
  ASSERT_TRUE(*saved);
  const auto assets = PhotoLibrary::instance().assets(PhotoLibrary::instance().album(album()));
  ASSERT_EQ(assets.size(), 1);
  struct stat after {};
  ASSERT_EQ(::stat(QFile::encodeName(assets.first().filePath()).constData(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);  // the same file, renamed: its bytes were written once
  EXPECT_EQ(readFile(assets.first().filePath()), clip);
  EXPECT_FALSE(QFile::exists(downloaded));
}

// ---- what several programs, and programs killed half-way, leave in the album ----

namespace {

QString indexFile() { return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + "/PhotoLibrary.db"; }

// Starts the tool once per argument list, all at once, and waits for every one.
QList<ToolRun> runTools(const QList<QStringList>& argLists, const QProcessEnvironment& env) {
  std::vector<std::unique_ptr<QProcess>> tools;
  for (const QStringList& args : argLists) {
    auto& tool = tools.emplace_back(std::make_unique<QProcess>());
    tool->setProcessEnvironment(env);
    tool->start(KELVOR_TRANSFER_TOOL, args);
  }
  QList<ToolRun> runs;
  for (auto& tool : tools) {
    ToolRun run;
    run.ended = tool->waitForFinished(60000);
    if (!run.ended) {
      tool->kill();
      tool->waitForFinished();
    }
    run.exitCode = tool->exitStatus() == QProcess::NormalExit ? tool->exitCode() : -1;
    run.out = QString::fromUtf8(tool->readAllStandardOutput());
    run.err = QString::fromUtf8(tool->readAllStandardError());
    runs << run;
  }
  return runs;
}

int linesStartingWith(const QString& out, const QString& start) {
  int n = 0;
  for (const QString& line : out.split('\n'))
    if (line.startsWith(start)) ++n;
  return n;
}

}  // namespace

class MediaAlbumSafetyTest : public MediaDownloadTest {
protected:
  // Cloud items of the signed-in user, listed by the server as if uploaded from elsewhere:
  // photos "c<n>.jpg" of distinct colours and videos "c<n>.mov" of distinct bytes.
  void seedCloud(int photos, int videos) {
    for (int i = 0; i < photos; ++i) {
      QImage picture(24, 16, QImage::Format_RGB32);
      picture.fill(QColor::fromHsv((i * 37) % 360, 200, 200));
      const QString name = QString("c%1.jpg").arg(i);
      ASSERT_TRUE(QDir().mkpath(QFileInfo(server().cloud().imagePath(name)).absolutePath()));
      ASSERT_TRUE(picture.save(server().cloud().imagePath(name), "JPEG"));
      ASSERT_TRUE(server().addMedia(userId, "img", name));
    }
    for (int i = 0; i < videos; ++i) {
      const QString name = QString("c%1.mov").arg(i);
      ASSERT_TRUE(writeFile(server().cloud().videoPath("tesma", name), randomBytes(200000 + i, 100 + i)));
      ASSERT_TRUE(server().addMedia(userId, "video", name));
    }
  }
  QStringList toolArgs(const char* what) const { return {what, "--mobile", mobile, "--password", "abc123"}; }
  static QProcessEnvironment envWith(const QMap<QString, QString>& extra) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (auto it = extra.begin(); it != extra.end(); ++it) env.insert(it.key(), it.value());
    return env;
  }
  ToolRun tool(const char* what, const QMap<QString, QString>& extra = {}) {
    return runTools({toolArgs(what)}, envWith(extra)).first();
  }
  // The tool started, not waited for; with KELVOR_TEST_HOLD_AT in `extra` it is held once it
  // said so (false when it never got there).
  std::unique_ptr<QProcess> startTool(const char* what, const QMap<QString, QString>& extra, bool* held = nullptr) {
    auto p = std::make_unique<QProcess>();
    p->setProcessEnvironment(envWith(extra));
    p->start(KELVOR_TRANSFER_TOOL, toolArgs(what));
    if (held) *held = ChildProcesses::heldAt(*p, extra.value("KELVOR_TEST_HOLD_AT"), &m_said, TestTime::limitMs(30000));
    return p;
  }
  // Lets a held tool go on, and waits for its end.
  ToolRun release(QProcess& p, int timeoutMs = 60000) {
    p.write("\n");
    p.closeWriteChannel();
    ToolRun run;
    run.ended = p.waitForFinished(TestTime::limitMs(timeoutMs));
    if (!run.ended) {
      p.kill();
      p.waitForFinished();
    }
    run.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    run.out = QString::fromUtf8(p.readAllStandardOutput());
    run.err = QString::fromUtf8(std::exchange(m_said, QByteArray()) + p.readAllStandardError());
    return run;
  }
  QByteArray m_said;  // what a held tool said before it was let go
  // The album's files named as saves name them; `empty` gets those with no bytes.
  QStringList filesOnDisk(QStringList* empty = nullptr) const {
    const QDir dir(QDir(PhotoLibrary::instance().rootPath()).filePath(album()));
    QStringList names;
    for (const QFileInfo& f : dir.entryInfoList({"IMG_*", "VID_*"}, QDir::Files)) {
      names << f.fileName();
      if (empty && f.size() == 0) *empty << f.fileName();
    }
    return names;
  }
  // The album's rows in the index, read as another program would.
  QStringList rowsInIndex() const {
    if (!QFile::exists(indexFile())) return {};  // nothing was ever saved
    platform::SqliteDatabase index;
    if (!index.open(indexFile(), true)) return {"(no index)"};
    QStringList files;
    for (const QVariantMap& r : index.query("SELECT a.file FROM assets a JOIN albums b ON a.album = b.id WHERE b.title = ?"
                                            " ORDER BY a.seq", {album()}))
      files << QFileInfo(r.value("file").toString()).fileName();
    return files;
  }
  // Every item once: as many files as items, each named by one row.
  void expectEachItemOnce(int items) {
    QStringList empty;
    const QStringList disk = filesOnDisk(&empty);
    const QStringList rows = rowsInIndex();
    EXPECT_EQ(disk.size(), items) << disk.join(", ").toStdString();
    EXPECT_EQ(rows.size(), items) << rows.join(", ").toStdString();
    EXPECT_EQ(QSet<QString>(rows.begin(), rows.end()), QSet<QString>(disk.begin(), disk.end()));
    EXPECT_TRUE(empty.isEmpty()) << empty.join(", ").toStdString();
  }
  // Writes the album's index over with something else, as a program that damages it would; the
  // next program to open it builds it again.
  static bool damageIndex() {
    const QString garbage = indexFile() + ".garbage";
    return writeFile(garbage, QByteArray("not a database. ").repeated(300)) &&
           ::rename(QFile::encodeName(garbage).constData(), QFile::encodeName(indexFile()).constData()) == 0;
  }
  void freshUser(int n) {
    mobile = QString("1370000%1").arg(1000 + n);
    signIn(mobile);
  }
  QString mobile = "13800138000";
  void rebuildThenTransfer(bool beforeFilesWereNoted);
};

TEST_F(MediaAlbumSafetyTest, DownloadsOfOneAccountRunningAtOnceSaveEveryItemOnce) {
  const int photos = 24, videos = 2;
  for (int copies : {2, 3}) {
    SCOPED_TRACE(copies);
    freshUser(copies);
    seedCloud(photos, videos);
    const QList<ToolRun> runs =
        runTools(QList<QStringList>(copies, toolArgs("download")), QProcessEnvironment::systemEnvironment());
    int saved = 0;
    for (const ToolRun& run : runs) {
      EXPECT_TRUE(run.ended);
      EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
      saved += linesStartingWith(run.out, "saved ");
    }
    EXPECT_EQ(saved, photos + videos);
    expectEachItemOnce(photos + videos);
  }
}

// A download killed at each of its steps, then run again, leaves every item once.
TEST_F(MediaAlbumSafetyTest, ADownloadKilledBetweenItsStepsThenRunAgainSavesEveryItemOnce) {
  const struct {
    const char* step;
    int photos, videos;
  } cases[] = {
      {"download.claimed:2", 3, 1},  // an item claimed, nothing fetched yet
      {"photos.claimed:2", 3, 0},    // a photo's name taken in the album, the file still empty
      {"photos.written:2", 3, 0},    // a photo whole on disk, no row in the index
      {"photos.written:1", 0, 1},    // the same for a video
      {"download.saved:2", 3, 0},    // in the album, not yet in the download records
      {"download.saved:1", 0, 1},
  };
  int n = 10;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.step);
    freshUser(n++);
    seedCloud(c.photos, c.videos);
    const ToolRun killed = tool("download", {{"KELVOR_TEST_CRASH_AT", c.step}});
    EXPECT_TRUE(killed.ended);
    EXPECT_EQ(killed.exitCode, -1) << "not killed at " << c.step << ": " << killed.out.toStdString();
    const ToolRun again = tool("download");
    EXPECT_EQ(again.exitCode, 0) << again.err.toStdString();
    expectEachItemOnce(c.photos + c.videos);
    const ToolRun third = tool("download");
    EXPECT_EQ(linesStartingWith(third.out, "saved "), 0) << third.out.toStdString();
    expectEachItemOnce(c.photos + c.videos);
  }
}

TEST_F(MediaAlbumSafetyTest, TheUsersOwnUploadsAreNotDownloadedAsCopies) {
  const QStringList own = {addPhoto(Qt::red), addPhoto(Qt::green), addVideo(randomBytes(4000, 3))};
  ASSERT_EQ(runUpload(3).recorded.size(), 3);
  EXPECT_EQ(server().mediaCount(userId, "img") + server().mediaCount(userId, "video"), 3);
  runDownload(0);
  EXPECT_EQ(albumCount(), 3);
  runDownload(0);
  EXPECT_EQ(albumCount(), 3);
  // The uploader still knows them as sent.
  EXPECT_EQ(runUpload(0).walked, 0);
}

// A rebuilt index gives every asset a new id; the records still know them by their files.
// Two own photos uploaded and three cloud items downloaded; then the index is rebuilt, and a
// download, an upload and a download follow. `beforeFilesWereNoted`: the records were made by a
// version that did not note the assets' files, and one upload run went by before the damage.
void MediaAlbumSafetyTest::rebuildThenTransfer(bool beforeFilesWereNoted) {
  addPhoto(Qt::red);
  addPhoto(Qt::blue);
  seedCloud(2, 1);
  const ToolRun up = tool("upload");
  ASSERT_EQ(up.exitCode, 0) << up.err.toStdString();
  ASSERT_TRUE(up.out.contains("2 items walked, 2 uploaded")) << up.out.toStdString();
  const ToolRun down = tool("download");
  ASSERT_EQ(down.exitCode, 0) << down.err.toStdString();
  EXPECT_EQ(linesStartingWith(down.out, "saved "), 3) << down.out.toStdString();
  expectEachItemOnce(5);
  if (beforeFilesWereNoted) {
    platform::SqliteDatabase records;
    ASSERT_TRUE(records.open(QDir(Helpers::documentsDirectory(0)).filePath("photos.db")));
    ASSERT_TRUE(records.execute("DELETE FROM AssetFiles"));
    records.close();
    EXPECT_TRUE(tool("upload").out.contains("0 items walked, 0 uploaded"));
  }
  const int reports = server().requestCount("/app/mirror/upload_mirror_img") +
                      server().requestCount("/app/mirror/upload_mirror_video");
  const int stored = server().cloud().uploadCount();

  // The index is damaged (written over by something else); the next program rebuilds it.
  ASSERT_TRUE(damageIndex());
  for (const char* what : {"download", "upload", "download"}) {
    SCOPED_TRACE(what);
    const ToolRun run = tool(what);
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(linesStartingWith(run.out, "saved "), 0) << run.out.toStdString();
    if (QString(what) == "upload") EXPECT_TRUE(run.out.contains("0 items walked, 0 uploaded")) << run.out.toStdString();
  }
  expectEachItemOnce(5);
  EXPECT_EQ(server().requestCount("/app/mirror/upload_mirror_img") + server().requestCount("/app/mirror/upload_mirror_video"),
            reports);
  EXPECT_EQ(server().cloud().uploadCount(), stored);
  EXPECT_EQ(server().mediaCount(userId, "img") + server().mediaCount(userId, "video"), 5);
}

TEST_F(MediaAlbumSafetyTest, ARebuiltIndexSendsAndSavesNothingNew) { rebuildThenTransfer(false); }

TEST_F(MediaAlbumSafetyTest, ARebuiltIndexSendsAndSavesNothingNewForRecordsMadeBeforeFilesWereNoted) {
  rebuildThenTransfer(true);
}

// ---- what another local user, a damaged data folder or another account can do to a download ----

namespace {

// Runs `command` under /bin/sh as another local user when this test may (it runs as the
// system's administrator), else as this one; `asOther` says which it was.
bool runAsAnotherUser(const QString& command, bool* asOther) {
  QProcess sh;
  *asOther = ::geteuid() == 0;
  if (*asOther) {
    sh.setChildProcessModifier([] {
      if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(126);
    });
  }
  sh.start("/bin/sh", {"-c", command});
  return sh.waitForFinished(10000) && sh.exitStatus() == QProcess::NormalExit && sh.exitCode() == 0;
}

QStringList entriesOf(const QString& dir) {
  return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// A folder every local user may write in, as /tmp is.
struct SharedFolder {
  SharedFolder() {
    QByteArray tmpl = "/tmp/kelvor-shared-XXXXXX";
    if (::mkdtemp(tmpl.data())) path = QString::fromUtf8(tmpl);
    if (!path.isEmpty()) ::chmod(tmpl.constData(), 01777);
  }
  ~SharedFolder() {
    if (path.isEmpty()) return;
    // What the other user made there is theirs; as the administrator this test may clear it.
    QProcess::execute("/bin/rm", {"-rf", "--", path});
  }
  QString path;
};

}  // namespace

class MediaLocalSafetyTest : public MediaAlbumSafetyTest {
protected:
  // The user's album: four photos and a video that came before.
  QStringList fillAlbum() {
    for (int i = 0; i < 4; ++i) addPhoto(QColor(60 * i, 30, 200));
    addVideo(randomBytes(3000, 77));
    return filesOnDisk();
  }
  QString albumFolder() const { return QDir(PhotoLibrary::instance().rootPath()).filePath(album()); }
};

// Another user prepares the shared temporary folder as downloads once used it; a download
// deletes nothing of the album and goes on.
TEST_F(MediaLocalSafetyTest, AnotherUsersLinksInTheSharedTemporaryFolderReachNothing) {
  const struct {
    const char* name;
    const char* command;  // %1 the shared folder, %2 the album folder, %3 the Pictures folder
  } cases[] = {
      {"a folder of theirs holding a link to the album",
       "mkdir -m 0777 '%1/kelvor-downloads' && ln -s '%2' '%1/kelvor-downloads/x' && ln -s '%2' '%1/kelvor-downloads/x.lock'"},
      {"the downloads folder a link to the Pictures folder", "ln -s '%3' '%1/kelvor-downloads'"},
  };
  int n = 40;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    freshUser(n++);
    const QStringList before = fillAlbum();
    ASSERT_EQ(before.size(), 5);
    seedCloud(0, 1);
    SharedFolder shared;
    ASSERT_FALSE(shared.path.isEmpty());
    bool asOther = false;
    ASSERT_TRUE(runAsAnotherUser(QString(c.command).arg(shared.path, albumFolder(), PhotoLibrary::instance().rootPath()), &asOther));
    if (!asOther) std::printf("planted as this user: the test does not run as the administrator\n");
    const QStringList planted = entriesOf(shared.path);

    const ToolRun run = tool("download", {{"TMPDIR", shared.path}});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(linesStartingWith(run.out, "saved "), 1) << run.out.toStdString();
    const QStringList after = filesOnDisk();
    for (const QString& f : before) EXPECT_TRUE(after.contains(f)) << "lost " << f.toStdString();
    EXPECT_EQ(after.size(), 6);
    expectEachItemOnce(6);
    EXPECT_EQ(entriesOf(shared.path), planted);
  }
}

// Where no folder of the user's own can be had for the downloads, the run fetches nothing, says
// why and ends with 1; nothing goes to the shared temporary folder instead.
TEST_F(MediaLocalSafetyTest, ADownloadWithoutAPrivateWorkFolderFetchesNothingAndSaysWhy) {
  const struct {
    const char* name;
    std::function<bool(const QString& at)> arrange;
    bool needsRoot;
  } cases[] = {
      {"a link to the Pictures folder in its place",
       [](const QString& at) { return QFile::link(PhotoLibrary::instance().rootPath(), at); }, false},
      {"open to every user", [](const QString& at) { return QDir().mkpath(at) && ::chmod(QFile::encodeName(at), 0777) == 0; },
       false},
      {"another user's", [](const QString& at) { return QDir().mkpath(at) && ::chown(QFile::encodeName(at), 65534, 65534) == 0; },
       true},
  };
  int n = 50;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.needsRoot && ::geteuid() != 0) {
      std::printf("skipped \"%s\": only the administrator can give a folder to another user here\n", c.name);
      continue;
    }
    freshUser(n++);
    const QStringList before = fillAlbum();
    seedCloud(2, 1);
    const QString at = TesmaDownLoadManager::scratchParent();
    QFile::remove(at);
    ::rmdir(QFile::encodeName(at).constData());
    ASSERT_TRUE(QDir().mkpath(QFileInfo(at).path()));
    ASSERT_TRUE(c.arrange(at));
    const QStringList tmpBefore = leftInTmp();

    const ToolRun run = tool("download");
    EXPECT_TRUE(run.ended);
    EXPECT_EQ(run.exitCode, 1) << run.out.toStdString();
    EXPECT_TRUE(run.err.contains("no private folder")) << run.err.toStdString();
    EXPECT_EQ(linesStartingWith(run.out, "saved "), 0) << run.out.toStdString();
    EXPECT_EQ(filesOnDisk(), before);
    EXPECT_EQ(leftInTmp(), tmpBefore);
    QFile::remove(at);
    QProcess::execute("/bin/rm", {"-rf", "--", at});
  }
}

// Without a folder for the marks that tell running programs from gone ones, every claim would
// look abandoned: downloads at once fetch nothing, say why and end with 1.
TEST_F(MediaLocalSafetyTest, WithoutAMarksFolderDownloadsAtOnceFetchNothingAndSayWhy) {
  seedCloud(6, 3);
  const QString marks = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + "/running";
  QProcess::execute("/bin/rm", {"-rf", "--", marks});
  ASSERT_TRUE(writeFile(marks, "not a folder"));
  const QList<ToolRun> runs = runTools(QList<QStringList>(3, toolArgs("download")), QProcessEnvironment::systemEnvironment());
  for (const ToolRun& run : runs) {
    EXPECT_TRUE(run.ended);
    EXPECT_EQ(run.exitCode, 1) << run.out.toStdString();
    EXPECT_TRUE(run.err.contains("cannot mark this program as running")) << run.err.toStdString();
    EXPECT_EQ(linesStartingWith(run.out, "saved "), 0) << run.out.toStdString();
  }
  expectEachItemOnce(0);
}

// When the records cannot take an item's claim (another program holds them past the wait),
// every item ends, the run ends and says so.
TEST_F(MediaLocalSafetyTest, ARunWhoseClaimsCannotBeWrittenStillEndsAndSaysWhy) {
  storeInCloud("p1.jpg", "v1.mov", randomBytes(4000, 5));
  // The lists come late: the records are taken by another program meanwhile.
  auto late = [&](const QJsonObject& body) {
    auto reply = sessionReply(session, body);
    reply.delayMs = 1500;
    return reply;
  };
  server().setCannedReply("/app/mirror/mirror_img", late(list("img_path", {"p1.jpg"})));
  server().setCannedReply("/app/mirror/mirror_video", late(list("video_path", {"v1.mov"})));
  QProcess toolProcess;
  toolProcess.start(KELVOR_TRANSFER_TOOL, toolArgs("download"));
  ASSERT_TRUE(waitFor([&] {
    return server().requestCount("/app/mirror/mirror_img") > 0 && server().requestCount("/app/mirror/mirror_video") > 0;
  }, 30000));
  platform::SqliteDatabase holder;
  ASSERT_TRUE(holder.open(QDir(Helpers::documentsDirectory(0)).filePath("photos.db")));
  ASSERT_TRUE(holder.execute("BEGIN EXCLUSIVE"));
  // Each batch of claims waits out the holder as long as a writer waits for another program.
  const bool ended = toolProcess.waitForFinished(TestTime::limitMs(90000));
  holder.execute("ROLLBACK");
  holder.close();
  if (!ended) {
    toolProcess.kill();
    toolProcess.waitForFinished();
  }
  ASSERT_TRUE(ended) << "the run never ended";
  const QString out = QString::fromUtf8(toolProcess.readAllStandardOutput());
  const QString err = QString::fromUtf8(toolProcess.readAllStandardError());
  EXPECT_EQ(toolProcess.exitCode(), 1) << out.toStdString();
  EXPECT_EQ(linesStartingWith(out, "not saved "), 2) << out.toStdString();
  EXPECT_TRUE(err.contains("2 item(s)")) << err.toStdString();
  expectEachItemOnce(0);
}

// A run keeps the account it started with: another sign-in meanwhile (another program in the
// same home folder) does not move its items into the other account's album.
TEST_F(MediaLocalSafetyTest, ARunKeepsItsAccountWhenAnotherSignsInMeanwhile) {
  const QByteArray clip = randomBytes(50000, 12);
  QTcpServer store;  // answers once the other account has signed in
  ASSERT_TRUE(store.listen(QHostAddress::LocalHost));
  QTcpSocket* asking = nullptr;
  QObject::connect(&store, &QTcpServer::newConnection, &store, [&] {
    while (QTcpSocket* s = store.nextPendingConnection()) asking = s;
  });
  qputenv("KELVOR_CLOUD_VIDEO_DOWNLOAD_BASE", QString("http://127.0.0.1:%1/video/").arg(store.serverPort()).toUtf8());
  const QString first = album();
  listReplies(list("img_path", {}), list("video_path", {"v1.mov"}));
  auto& down = TesmaDownLoadManager::shareInstace();
  bool ended = false;
  QMap<QString, bool> items;
  QObject scope;
  QObject::connect(&down, &TesmaDownLoadManager::itemEnded, &scope,
                   [&](const QUrl& url, bool saved, const QString&) { items[url.fileName()] = saved; });
  QObject::connect(&down, &TesmaDownLoadManager::runEnded, &scope, [&](const QString&) { ended = true; });
  down.downLoadImagesWithTimeStamp(0, {});
  ASSERT_TRUE(waitFor([&] { return asking != nullptr; }, 20000));

  signIn("13911112222");  // what another program's sign-in leaves in the shared settings
  const QString second = album();
  ASSERT_NE(first, second);
  asking->write("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(clip.size()) + "\r\n\r\n" + clip);
  asking->disconnectFromHost();
  ASSERT_TRUE(waitFor([&] { return ended; }, 20000));
  EXPECT_EQ(items, (QMap<QString, bool>{{"v1.mov", true}}));
  auto& library = PhotoLibrary::instance();
  const auto mine = library.assets(library.album(first));
  ASSERT_EQ(mine.size(), 1);
  EXPECT_EQ(readFile(mine.first().filePath()), clip);
  EXPECT_TRUE(library.assets(library.album(second)).isEmpty());
}

// Records follow an asset, not its name: after a rebuilt index an upload knows what it sent
// (and the download that follows fetches none of it back), and a new photo that happens to get
// the name of a deleted, uploaded one is still sent.
TEST_F(MediaLocalSafetyTest, AnUploadAfterARebuiltIndexThenADownloadBringsNoCopies) {
  addPhoto(Qt::red);
  addPhoto(Qt::blue);
  const ToolRun up = tool("upload");
  ASSERT_TRUE(up.out.contains("2 items walked, 2 uploaded")) << up.out.toStdString();
  ASSERT_TRUE(damageIndex());
  const ToolRun again = tool("upload");
  EXPECT_TRUE(again.out.contains("0 items walked, 0 uploaded")) << again.out.toStdString();
  const ToolRun down = tool("download");
  EXPECT_EQ(down.exitCode, 0) << down.err.toStdString();
  EXPECT_EQ(linesStartingWith(down.out, "saved "), 0) << down.out.toStdString();
  expectEachItemOnce(2);
  EXPECT_EQ(server().mediaCount(userId, "img"), 2);
}

TEST_F(MediaLocalSafetyTest, ANewPhotoUnderTheNameOfADeletedUploadedOneIsSent) {
  const QString gone = addPhoto(Qt::red);
  ASSERT_EQ(runUpload(1).recorded, QStringList{gone});
  const QString goneFile = PhotoLibrary::instance().assetForUrl(gone)->filePath();
  std::optional<bool> deleted;
  PhotoLibrary::instance().deleteAssets({gone}, [&](bool ok, const QString&) { deleted = ok; });
  ASSERT_TRUE(waitFor([&] { return deleted.has_value(); }));
  ASSERT_TRUE(*deleted);

  // The clock went back: the new photo's name is the one the deleted photo had.
  const QString fresh = addPhoto(Qt::green);
  const QString freshFile = PhotoLibrary::instance().assetForUrl(fresh)->filePath();
  ASSERT_EQ(::rename(QFile::encodeName(freshFile).constData(), QFile::encodeName(goneFile).constData()), 0);
  {
    platform::SqliteDatabase index;
    ASSERT_TRUE(index.open(indexFile()));
    const QDir root(PhotoLibrary::instance().rootPath());
    ASSERT_TRUE(index.execute("UPDATE assets SET file = ? WHERE file = ?",
                              {root.relativeFilePath(goneFile), root.relativeFilePath(freshFile)}));
  }
  ASSERT_EQ(PhotoLibrary::instance().assetForUrl(fresh)->filePath(), goneFile);

  const RunResult second = runUpload(1);
  EXPECT_EQ(second.walked, 1);
  EXPECT_EQ(second.recorded, QStringList{fresh});
  EXPECT_EQ(server().mediaCount(userId, "img"), 2);
}

// The folders a camera shot and a download keep their marks and work files in are safe wherever
// only the user can write their home's folders: mode 0700, or group-writable by the user's own
// private group (a umask of 002 makes them so), or sticky. Where another user could write, the
// download fetches nothing and says why, naming the group; a camera shot is saved all the same.
TEST_F(MediaLocalSafetyTest, ShotsAreSavedAndDownloadsGoWhereverOnlyTheUserCanWriteTheHomesFolders) {
  if (!LocalUser::possible()) GTEST_SKIP() << "only the system's administrator can run programs as another user";
  QTemporaryDir etc;
  ASSERT_TRUE(etc.isValid());
  const LocalUser user(etc.path());
  seedCloud(1, 1);
  const auto mode = [](const QString& at, mode_t m) { return ::chmod(QFile::encodeName(at).constData(), m) == 0; };
  // Puts a link of `owner`'s at `at`, to a private folder of the user's.
  const auto linkAt = [](const QString& at, uid_t owner) {
    const QString target = at + "-real";
    return QDir().rmdir(at) && QDir().mkdir(target) && LocalUser::give(target) &&
           ::chmod(QFile::encodeName(target).constData(), 0700) == 0 && QFile::link(target, at) &&
           ::lchown(QFile::encodeName(at).constData(), owner, owner) == 0;
  };
  const struct Setup {
    const char* name;
    std::function<bool(const QString& at)> arrange;
    const char* refusal;  // what a download says; null when it goes
  } setups[] = {
      {"0700", [&](const QString& at) { return mode(at, 0700); }, nullptr},
      {"0775, the user's private group", [&](const QString& at) { return mode(at, 0775); }, nullptr},
      {"0775, a group shared with another user",
       [&](const QString& at) {
         return ::chown(QFile::encodeName(at).constData(), LocalUser::kUid, LocalUser::kSharedGroup) == 0 && mode(at, 0775);
       },
       "its group studio is not this user's alone"},
      {"0777", [&](const QString& at) { return mode(at, 0777); }, "can be written by other users"},
      {"1777", [&](const QString& at) { return mode(at, 01777); }, nullptr},
      {"a link of the user's own", [&](const QString& at) { return linkAt(at, LocalUser::kUid); }, nullptr},
      {"a link of another user's", [&](const QString& at) { return linkAt(at, LocalUser::kOtherUid); },
       "is a link that belongs to another user"},
  };
  for (const char* folder : {".local/share", ".cache"}) {
    for (const Setup& setup : setups) {
      SCOPED_TRACE(QString("~/%1 %2").arg(folder, setup.name).toStdString());
      QTemporaryDir home("/tmp/kelvor-home-XXXXXX");
      ASSERT_TRUE(home.isValid());
      for (const char* made : {".local/share", ".cache", ".config"}) ASSERT_TRUE(QDir().mkpath(home.filePath(made)));
      ASSERT_TRUE(LocalUser::give(home.path()));
      for (const char* closed : {"", ".local", ".local/share", ".cache", ".config"}) ASSERT_TRUE(mode(home.filePath(closed), 0700));
      ASSERT_TRUE(setup.arrange(home.filePath(folder)));
      QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
      env.insert("HOME", home.path());
      env.insert("XDG_DATA_HOME", home.filePath(".local/share"));
      env.insert("XDG_CACHE_HOME", home.filePath(".cache"));
      env.insert("XDG_CONFIG_HOME", home.filePath(".config"));
      env.remove("XDG_RUNTIME_DIR");
      const auto runAsUser = [&](const QString& program, const QStringList& args) {
        QProcess p;
        p.setProcessEnvironment(env);
        user.asUser(p);
        p.start(program, args);
        ToolRun run;
        run.ended = p.waitForFinished(30000);
        run.exitCode = p.exitCode();
        run.out = QString::fromUtf8(p.readAllStandardOutput());
        run.err = QString::fromUtf8(p.readAllStandardError());
        return run;
      };
      const QString albumFolder = QDir(home.filePath("Pictures")).filePath(album());

      const ToolRun shot = runAsUser(KELVOR_PHOTO_SAVER, {album()});
      if (shot.exitCode == LocalUser::kCannot) GTEST_SKIP() << "no right to run a program as another user here";
      EXPECT_TRUE(shot.out.startsWith("saved ")) << shot.out.toStdString() << shot.err.toStdString();
      EXPECT_EQ(QDir(albumFolder).entryList({"IMG_*"}, QDir::Files).size(), 1);

      const ToolRun down = runAsUser(KELVOR_TRANSFER_TOOL, toolArgs("download"));
      EXPECT_TRUE(down.ended);
      if (setup.refusal) {
        EXPECT_EQ(down.exitCode, 1) << down.out.toStdString();
        EXPECT_TRUE(down.err.contains(setup.refusal)) << down.err.toStdString();
        EXPECT_EQ(linesStartingWith(down.out, "saved "), 0) << down.out.toStdString();
      } else {
        EXPECT_EQ(down.exitCode, 0) << down.err.toStdString();
        EXPECT_EQ(linesStartingWith(down.out, "saved "), 2) << down.out.toStdString();
      }
    }
  }
}

namespace {

QString recordsFile() { return QDir(Helpers::documentsDirectory(0)).filePath("photos.db"); }

}  // namespace

// A download whose records cannot be written counts its items as not saved and says why. What it
// saved is in the album and in the cloud: the next upload sends none of it back, and the next
// download records it instead of fetching it again.
TEST_F(MediaLocalSafetyTest, ItemsWhoseRecordsCannotBeWrittenFailAndAreNeitherSentBackNorFetchedAgain) {
  const struct {
    const char* name;
    int photos, videos;
    bool hold;         // photos.db held past the wait, rather than the write refused
    const char* says;  // in each failed item's line
  } cases[] = {
      {"the records refuse the write", 3, 1, false, "refused"},
      {"photos.db held past the wait", 1, 0, true, "locked"},
  };
  int n = 60;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    freshUser(n++);
    seedCloud(c.photos, c.videos);
    const int items = c.photos + c.videos;
    bool held = false;
    auto running = startTool("download", {{"KELVOR_TEST_HOLD_AT", "download.saved"}}, &held);
    ASSERT_TRUE(held) << m_said.toStdString();
    platform::SqliteDatabase records;
    ASSERT_TRUE(records.open(recordsFile()));
    ASSERT_TRUE(c.hold ? records.execute("BEGIN EXCLUSIVE")
                       : records.execute("CREATE TRIGGER refuse BEFORE INSERT ON Downloads BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    const ToolRun down = release(*running, 120000);
    if (c.hold) {
      // An upload meanwhile says the records are busy, and sends nothing.
      const ToolRun up = tool("upload");
      EXPECT_EQ(up.exitCode, 1) << up.out.toStdString();
      EXPECT_TRUE(up.err.contains("busy")) << up.err.toStdString();
      EXPECT_FALSE(up.err.contains("创建表失败")) << up.err.toStdString();
    }
    ASSERT_TRUE(c.hold ? records.execute("ROLLBACK") : records.execute("DROP TRIGGER refuse"));
    records.close();
    EXPECT_TRUE(down.ended);
    EXPECT_EQ(down.exitCode, 1) << down.out.toStdString();
    EXPECT_TRUE(down.err.contains(QString("%1 item(s)").arg(items))) << down.err.toStdString();
    EXPECT_EQ(linesStartingWith(down.out, "not saved "), items) << down.out.toStdString();
    for (const QString& line : down.out.split('\n', Qt::SkipEmptyParts))
      EXPECT_TRUE(line.contains(c.says)) << line.toStdString();
    expectEachItemOnce(items);

    const int stored = server().cloud().uploadCount();
    const ToolRun up = tool("upload");
    EXPECT_EQ(up.exitCode, 0) << up.err.toStdString();
    EXPECT_TRUE(up.out.contains("0 items walked, 0 uploaded")) << up.out.toStdString();
    EXPECT_EQ(server().cloud().uploadCount(), stored);
    const ToolRun again = tool("download");
    EXPECT_EQ(again.exitCode, 0) << again.err.toStdString();
    EXPECT_EQ(linesStartingWith(again.out, "saved "), 0) << again.out.toStdString();
    expectEachItemOnce(items);
    EXPECT_TRUE(tool("upload").out.contains("0 items walked, 0 uploaded"));
  }
}

// Another program holding the records, or the album's index, for a few seconds (more than a
// short wait allows) holds a download up; it never fails it.
TEST_F(MediaLocalSafetyTest, ADownloadWaitsOutAnotherProgramHoldingTheRecordsOrTheIndexForSeconds) {
  int n = 70;
  for (const bool index : {false, true}) {
    SCOPED_TRACE(index ? "the album's index" : "the records");
    freshUser(n++);
    seedCloud(2, 1);
    albumCount();  // both files exist
    PhotoManager::shareInstance().prepare(PhotoManager::signedInAccount(), nullptr);
    // Another program's write under way: it holds off every other writer.
    platform::SqliteDatabase holder;
    ASSERT_TRUE(holder.open(index ? indexFile() : recordsFile()));
    ASSERT_TRUE(holder.execute("BEGIN IMMEDIATE"));
    ASSERT_TRUE(holder.execute(index ? "DELETE FROM removed" : "DELETE FROM DownloadClaims"));
    auto running = startTool("download", {});
    // Held well past the two seconds a save or claim once gave up after.
    QElapsedTimer held;
    held.start();
    while (held.elapsed() < 5000 && running->state() != QProcess::NotRunning) running->waitForFinished(100);
    EXPECT_EQ(running->state(), QProcess::Running) << running->readAllStandardError().toStdString();
    holder.execute("ROLLBACK");
    holder.close();
    const ToolRun run = release(*running);
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(linesStartingWith(run.out, "saved "), 3) << run.out.toStdString();
    expectEachItemOnce(3);
  }
}

// Photos restored from a backup (new files, the same bytes and times) are the photos the records
// know: after a rebuilt index nothing is sent again, and nothing that came down is fetched again.
TEST_F(MediaLocalSafetyTest, PhotosRestoredFromABackupAreNeitherSentNorFetchedAgain) {
  addPhoto(Qt::red);
  addPhoto(Qt::blue);
  seedCloud(1, 1);
  ASSERT_TRUE(tool("upload").out.contains("2 items walked, 2 uploaded"));
  ASSERT_EQ(linesStartingWith(tool("download").out, "saved "), 2);
  expectEachItemOnce(4);
  const int stored = server().cloud().uploadCount();
  for (const QString& name : filesOnDisk()) {
    const QString path = QDir(albumFolder()).filePath(name);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    const QString restored = path + ".restored";
    ASSERT_TRUE(writeFile(restored, readFile(path)));
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(restored).constData(), times, 0), 0);
    ASSERT_EQ(::rename(QFile::encodeName(restored).constData(), QFile::encodeName(path).constData()), 0);
  }
  ASSERT_TRUE(damageIndex());
  const ToolRun up = tool("upload");
  EXPECT_TRUE(up.out.contains("0 items walked, 0 uploaded")) << up.out.toStdString();
  const ToolRun down = tool("download");
  EXPECT_EQ(down.exitCode, 0) << down.err.toStdString();
  EXPECT_EQ(linesStartingWith(down.out, "saved "), 0) << down.out.toStdString();
  expectEachItemOnce(4);
  EXPECT_EQ(server().cloud().uploadCount(), stored);
  EXPECT_EQ(server().mediaCount(userId, "img"), 3);
}

// Every request of a run goes as the account it started with: another sign-in before the lists
// are asked for changes nothing of the run.
TEST_F(MediaLocalSafetyTest, ARunAsksForItsOwnListsWhenAnotherSignsInBeforeTheyAreAskedFor) {
  storeInCloud("p1.jpg", "v1.mov", randomBytes(4000, 3));
  listReplies(list("img_path", {"p1.jpg"}), list("video_path", {"v1.mov"}));
  const QString first = album();
  const QString firstSession = session;
  auto& down = TesmaDownLoadManager::shareInstace();
  std::optional<QString> ended;
  QObject scope;
  QObject::connect(&down, &TesmaDownLoadManager::runEnded, &scope, [&](const QString& error) { ended = error; });
  down.downLoadImagesWithTimeStamp(0, {});
  signIn("13911113333");  // before the run's first turn: what another program's sign-in leaves
  ASSERT_TRUE(waitFor([&] { return ended.has_value(); }, 20000));
  EXPECT_EQ(*ended, QString());
  for (const char* path : {"/app/mirror/mirror_img", "/app/mirror/mirror_video"}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(server().lastFields(path).value("session_id").toString(), firstSession);
    EXPECT_EQ(server().lastFields(path).value("mobile").toString(), "13800138000");
  }
  auto& library = PhotoLibrary::instance();
  EXPECT_EQ(library.assets(library.album(first)).size(), 2);
  EXPECT_TRUE(library.assets(library.album(album())).isEmpty());
}

// An item claimed by a program whose mark cannot be looked at is left to it, but the run says so
// and counts it as not done.
TEST_F(MediaLocalSafetyTest, ItemsHeldByAMarkThatCannotBeLookedAtAreReportedAndNotDone) {
  seedCloud(2, 0);
  const QDir marks(platform::ProcessMark::folder());
  const QStringList before = marks.entryList(QDir::Files);
  // A download killed once it claimed its items leaves the claims and its mark...
  ASSERT_EQ(tool("download", {{"KELVOR_TEST_CRASH_AT", "download.claimed"}}).exitCode, -1);
  QStringList left = marks.entryList(QDir::Files);
  for (const QString& m : before) left.removeAll(m);
  ASSERT_EQ(left.size(), 1) << left.join(", ").toStdString();
  // ...which something has since made unreadable: a link in its place.
  ASSERT_TRUE(QFile::remove(marks.filePath(left.first())));
  ASSERT_TRUE(QFile::link("/nonexistent/mark", marks.filePath(left.first())));

  const ToolRun run = tool("download");
  EXPECT_EQ(run.exitCode, 1) << run.out.toStdString();
  EXPECT_TRUE(run.err.contains("2 item(s)")) << run.err.toStdString();
  EXPECT_EQ(linesStartingWith(run.out, "not saved "), 2) << run.out.toStdString();
  EXPECT_TRUE(run.out.contains(marks.filePath(left.first()))) << run.out.toStdString();
  expectEachItemOnce(0);
}

// A run that ends leaves neither its work folder nor its mark behind.
TEST_F(MediaAlbumSafetyTest, AFinishedRunLeavesNoWorkFolderAndNoMark) {
  seedCloud(1, 1);
  const QDir marks(platform::ProcessMark::folder());
  const QStringList before = marks.entryList(QDir::Files | QDir::Hidden | QDir::System);
  for (const char* what : {"download", "upload"}) {
    SCOPED_TRACE(what);
    const ToolRun run = tool(what);
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(entriesOf(TesmaDownLoadManager::scratchParent()), QStringList());
    EXPECT_EQ(marks.entryList(QDir::Files | QDir::Hidden | QDir::System), before);
  }
}

// Records made by a version that noted no file identities, opened by several programs at once:
// each upgrades them or finds them upgraded, and nothing is lost, sent or fetched again.
TEST_F(MediaAlbumSafetyTest, OldRecordsOpenedBySeveralProgramsAtOnceKeepEverything) {
  addPhoto(Qt::red);
  seedCloud(2, 1);
  ASSERT_TRUE(tool("upload").out.contains("1 items walked, 1 uploaded"));
  ASSERT_EQ(linesStartingWith(tool("download").out, "saved "), 3);
  const int stored = server().cloud().uploadCount();
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    {
      platform::SqliteDatabase records;
      ASSERT_TRUE(records.open(recordsFile()));
      for (const char* sql : {"CREATE TABLE older (photo text primary key, file text not null)",
                              "INSERT INTO older SELECT photo, file FROM AssetFiles", "DROP TABLE AssetFiles",
                              "ALTER TABLE older RENAME TO AssetFiles", "CREATE INDEX AssetFiles_file ON AssetFiles (file)"})
        ASSERT_TRUE(records.execute(sql)) << sql << ": " << records.lastError().toStdString();
    }
    QList<QStringList> args;
    for (int i = 0; i < 6; ++i) args << toolArgs(i % 2 ? "upload" : "download");
    const QList<ToolRun> runs = runTools(args, QProcessEnvironment::systemEnvironment());
    for (int i = 0; i < runs.size(); ++i) {
      EXPECT_EQ(runs[i].exitCode, 0) << runs[i].err.toStdString();
      if (i % 2)
        EXPECT_TRUE(runs[i].out.contains("0 items walked, 0 uploaded")) << runs[i].out.toStdString();
      else
        EXPECT_EQ(linesStartingWith(runs[i].out, "saved "), 0) << runs[i].out.toStdString();
    }
    expectEachItemOnce(4);
    EXPECT_EQ(server().cloud().uploadCount(), stored);
  }
}

// Two programs upgrading the same old records at once: the second waits for the first, then
// finds them upgraded; neither fails.
TEST_F(MediaAlbumSafetyTest, TwoProgramsUpgradingOldRecordsAtOnceBothGoOn) {
  seedCloud(1, 0);
  ASSERT_EQ(linesStartingWith(tool("download").out, "saved "), 1);
  {
    platform::SqliteDatabase records;
    ASSERT_TRUE(records.open(recordsFile()));
    for (const char* sql : {"CREATE TABLE older (photo text primary key, file text not null)",
                            "INSERT INTO older SELECT photo, file FROM AssetFiles", "DROP TABLE AssetFiles",
                            "ALTER TABLE older RENAME TO AssetFiles"})
      ASSERT_TRUE(records.execute(sql)) << sql << ": " << records.lastError().toStdString();
  }
  bool held = false;
  auto first = startTool("download", {{"KELVOR_TEST_HOLD_AT", "records.upgrading"}}, &held);
  ASSERT_TRUE(held) << m_said.toStdString();
  // The second gets as far as it can while the first is held half-way through the upgrade: no
  // longer than half the time a writer waits for another, so that it still waits when let go.
  QProcess second;
  second.start(KELVOR_TRANSFER_TOOL, toolArgs("download"));
  second.waitForFinished(std::min(TestTime::limitMs(10000), platform::PhotoLibrary::kWriteWaitMs / 2));
  const ToolRun firstRun = release(*first);
  ASSERT_TRUE(second.state() == QProcess::NotRunning || second.waitForFinished(TestTime::limitMs(60000)));
  EXPECT_EQ(firstRun.exitCode, 0) << firstRun.err.toStdString();
  EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();
  EXPECT_EQ(linesStartingWith(firstRun.out, "saved ") + linesStartingWith(QString::fromUtf8(second.readAllStandardOutput()), "saved "), 0);
  expectEachItemOnce(1);
}

// A program that died half-way through a save after the survivor had opened the index: the
// survivor, taking over its claim, finishes that save and records it, rather than fetching the
// item again.
TEST_F(MediaAlbumSafetyTest, ATakeoverFinishesTheSaveOfAProgramThatDiedAfterTheIndexWasOpened) {
  seedCloud(1, 0);
  bool held = false;
  auto survivor = startTool("download", {{"KELVOR_TEST_HOLD_AT", "download.prepared"}}, &held);
  ASSERT_TRUE(held) << m_said.toStdString();
  const ToolRun died = tool("download", {{"KELVOR_TEST_CRASH_AT", "photos.written"}});
  ASSERT_EQ(died.exitCode, -1) << died.out.toStdString();
  const ToolRun run = release(*survivor);
  EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
  EXPECT_EQ(linesStartingWith(run.out, "saved "), 0) << run.out.toStdString();
  expectEachItemOnce(1);
  EXPECT_EQ(linesStartingWith(tool("download").out, "saved "), 0);
  expectEachItemOnce(1);
}

// A gone program's save that cannot be finished yet fails the items of the run taking over its
// claims: fetched again meanwhile, each would be in the album twice once that save is finished.
TEST_F(MediaAlbumSafetyTest, ClaimsOfAGoneProgramWhoseSaveCannotBeFinishedFailRatherThanFetchAgain) {
  const struct {
    const char* name;
    bool hold;  // the index held by another program past the wait, rather than the write refused
  } cases[] = {
      {"the album's index refuses the write", false},
      {"the album's index held past the wait", true},
  };
  int n = 80;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    freshUser(n++);
    seedCloud(1, 0);
    ASSERT_EQ(tool("download", {{"KELVOR_TEST_CRASH_AT", "photos.written"}}).exitCode, -1);
    platform::SqliteDatabase index;
    ASSERT_TRUE(index.open(indexFile()));
    ASSERT_TRUE(c.hold ? index.execute("BEGIN IMMEDIATE") && index.execute("DELETE FROM removed")
                       : index.execute("CREATE TRIGGER refuse BEFORE DELETE ON pending BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    const ToolRun blocked = tool("download");
    ASSERT_TRUE(c.hold ? index.execute("ROLLBACK") : index.execute("DROP TRIGGER refuse"));
    index.close();
    EXPECT_EQ(blocked.exitCode, 1) << blocked.out.toStdString();
    EXPECT_EQ(linesStartingWith(blocked.out, "not saved "), 1) << blocked.out.toStdString();
    EXPECT_TRUE(blocked.out.contains("cannot finish the saves of programs that ended")) << blocked.out.toStdString();

    const ToolRun run = tool("download");
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(linesStartingWith(run.out, "saved "), 0) << run.out.toStdString();
    expectEachItemOnce(1);
  }
}

// Records that cannot all follow their assets to a rebuilt index are left as they were (a move
// half done would leave records naming no asset), and the upload says so and sends nothing.
TEST_F(MediaAlbumSafetyTest, RecordsThatCannotAllFollowARebuiltIndexStayAsTheyWere) {
  addPhoto(Qt::red);
  addPhoto(Qt::blue);
  ASSERT_TRUE(tool("upload").out.contains("2 items walked, 2 uploaded"));
  const int stored = server().cloud().uploadCount();
  platform::SqliteDatabase records;
  ASSERT_TRUE(records.open(recordsFile()));
  const auto snapshot = [&] {
    QStringList rows;
    for (const QString& sql : {QString("SELECT photo FROM \"Tesma_%1\"").arg(userId), QString("SELECT photo FROM AssetFiles")})
      for (const QVariantMap& r : records.query(sql)) rows << r.value("photo").toString();
    rows.sort();
    return rows;
  };
  const QStringList before = snapshot();
  ASSERT_EQ(before.size(), 4);
  ASSERT_TRUE(records.execute("CREATE TRIGGER refuse BEFORE UPDATE OF photo ON AssetFiles BEGIN SELECT RAISE(ABORT, 'refused'); END"));
  ASSERT_TRUE(damageIndex());
  const ToolRun refused = tool("upload");
  EXPECT_EQ(refused.exitCode, 1) << refused.out.toStdString();
  EXPECT_EQ(server().cloud().uploadCount(), stored);
  EXPECT_EQ(snapshot(), before);

  ASSERT_TRUE(records.execute("DROP TRIGGER refuse"));
  const ToolRun up = tool("upload");
  EXPECT_TRUE(up.out.contains("0 items walked, 0 uploaded")) << up.out.toStdString();
  EXPECT_EQ(server().cloud().uploadCount(), stored);
}
