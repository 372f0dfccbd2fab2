#include "platform/foundation/ProcessMark.h"
#include "platform/photos/JpegExif.h"
#include "platform/photos/PhotoLibrary.h"
#include "platform/sqlite/SqliteDatabase.h"
#include "support/AppTestFixture.h"
#include "support/ChildProcesses.h"
#include "support/IsolatedHome.h"
#include "support/LogCapture.h"
#include "support/TestTime.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QCoreApplication>
#include <QImageReader>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>
#include <optional>

#include <sys/stat.h>

using namespace platform;

namespace {

// A picture whose quadrants differ, so a turned or mirrored copy is told apart.
QImage quadrants(int w, int h) {
  QImage img(w, h, QImage::Format_RGB32);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      img.setPixel(x, y, x < w / 2 ? (y < h / 2 ? qRgb(255, 0, 0) : qRgb(0, 0, 255))
                                   : (y < h / 2 ? qRgb(0, 255, 0) : qRgb(255, 255, 255)));
  return img;
}

QByteArray jpegOf(const QImage& img) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  img.save(&buffer, "JPG", 95);
  return bytes;
}

bool near(QRgb a, QRgb b) {
  return qAbs(qRed(a) - qRed(b)) < 60 && qAbs(qGreen(a) - qGreen(b)) < 60 && qAbs(qBlue(a) - qBlue(b)) < 60;
}

class PhotoLibraryTest : public AppTestFixture {
protected:
  PhotoLibrary& library = PhotoLibrary::instance();

  // Saves and waits for the answer; the URL, or an empty one with `error` set.
  QString save(const QImage& img, int orientation, const QString& album = "Kelvor", QString* error = nullptr) {
    std::optional<std::pair<QString, QString>> answer;
    library.saveImage(img, orientation, album, [&](const QString& url, const QString& e) { answer.emplace(url, e); });
    EXPECT_TRUE(waitFor([&] { return answer.has_value(); }));
    if (error) *error = answer ? answer->second : QString();
    return answer ? answer->first : QString();
  }
  QString saveData(const QByteArray& data, QString* error = nullptr) {
    std::optional<std::pair<QString, QString>> answer;
    library.saveImageData(data, "Kelvor", [&](const QString& url, const QString& e) { answer.emplace(url, e); });
    EXPECT_TRUE(waitFor([&] { return answer.has_value(); }));
    if (error) *error = answer ? answer->second : QString();
    return answer ? answer->first : QString();
  }
  std::optional<QStringList> urlsOf(const QString& album) {
    std::optional<QStringList> urls;
    library.assetUrls(album, [&](const QStringList& u) { urls = u; }, nullptr);
    settle();
    return urls;
  }
  PhotoAsset assetAt(const QString& url) {
    const auto a = library.assetForUrl(url);
    EXPECT_TRUE(a.has_value()) << url.toStdString();
    return a.value_or(PhotoAsset());
  }
  // Deletes and waits; the completion's thread is kept in `completionThread`.
  std::pair<bool, QString> remove(const QStringList& urls) {
    std::optional<std::pair<bool, QString>> answer;
    QMutex m;
    library.deleteAssets(urls, [&](bool ok, const QString& e) {
      QMutexLocker lock(&m);
      completionThread = QThread::currentThread();
      answer.emplace(ok, e);
    });
    EXPECT_TRUE(waitFor([&] {
      QMutexLocker lock(&m);
      return answer.has_value();
    }));
    return answer.value_or(std::pair<bool, QString>{false, "no answer"});
  }
  QThread* completionThread = nullptr;

  // One writer child (below) saving `photos` photos of `shade` into `album`, with `extra` in its
  // environment; started before it returns.
  static std::unique_ptr<QProcess> startWriter(int photos, int shade, const QString& album,
                                               const QMap<QString, QString>& extra) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("KELVOR_TEST_SHARED_HOME", QDir::homePath());
    env.insert("TMPDIR", QDir::homePath());  // what a killed writer leaves goes with this test's folder
    env.insert("KELVOR_TEST_WRITER_PHOTOS", QString::number(photos));
    env.insert("KELVOR_TEST_WRITER_SHADE", QString::number(shade));
    env.insert("KELVOR_TEST_WRITER_ALBUM", album);
    for (auto it = extra.begin(); it != extra.end(); ++it) env.insert(it.key(), it.value());
    auto p = std::make_unique<QProcess>();
    p->setProcessEnvironment(env);
    p->start(QCoreApplication::applicationFilePath(),
             {"--gtest_also_run_disabled_tests", "--gtest_filter=PhotoLibraryTest.DISABLED_WriterChild"});
    return p;
  }
  // A writer stopped at `step` (KELVOR_TEST_HOLD_AT) until a line is written to it; what it said
  // on its error channel goes to `said`. False when it never got there.
  static bool writerHeldAt(QProcess& writer, const QString& step, QByteArray* said) {
    return ChildProcesses::heldAt(writer, step, said, TestTime::limitMs(30000));
  }

  // Runs copies of this program at once, each saving `photos` photos into `album` of this
  // test's library (the writer child below), and waits until they are done.
  // `extra` goes into every writer's environment; with KELVOR_TEST_CRASH_AT in it the writers
  // are expected to end killed at that step.
  void runWriters(int copies, int photos, const QString& album = "Kelvor",
                  const QMap<QString, QString>& extra = {}) {
    std::vector<std::unique_ptr<QProcess>> writers;
    for (int i = 0; i < copies; ++i) {
      writers.push_back(startWriter(photos, 40 * i, album, extra));
      writers.back()->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    }
    const bool crashes = extra.contains("KELVOR_TEST_CRASH_AT");
    for (auto& p : writers) {
      EXPECT_TRUE(p->waitForFinished(60000));
      if (crashes) {
        EXPECT_EQ(p->exitStatus(), QProcess::CrashExit) << "never reached " << extra.value("KELVOR_TEST_CRASH_AT").toStdString();
      } else {
        EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p->exitCode(), 0) << p->readAllStandardOutput().toStdString();
      }
    }
  }
  // The files of an album's folder named as saves name them, and which of them are empty.
  static QStringList savedFiles(const QString& album, QStringList* empty = nullptr) {
    const QDir dir(QDir(QStandardPaths::writableLocation(QStandardPaths::PicturesLocation)).filePath(album));
    QStringList names;
    for (const QFileInfo& f : dir.entryInfoList({"IMG_*", "VID_*"}, QDir::Files)) {
      names << f.fileName();
      if (empty && f.size() == 0) *empty << f.fileName();
    }
    return names;
  }
  static QString indexPath() {
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + "/PhotoLibrary.db";
  }
};

}  // namespace

TEST_F(PhotoLibraryTest, SavingIntoAMissingAlbumMakesItAndAnswersAnAssetUrlInTheAlbumsOrder) {
  ASSERT_FALSE(library.albumExists("Kelvor"));
  const QString first = save(quadrants(40, 30), 1);
  const QString second = save(quadrants(20, 10), 6);
  ASSERT_FALSE(first.isEmpty());
  EXPECT_TRUE(library.albumExists("Kelvor"));
  EXPECT_TRUE(QRegularExpression("^assets-library://asset/asset\\.JPG\\?id=[0-9A-F-]{36}&ext=JPG$")
                  .match(first)
                  .hasMatch())
      << first.toStdString();
  EXPECT_EQ(urlsOf("Kelvor"), QStringList({first, second}));

  const PhotoAsset a = assetAt(second);
  EXPECT_EQ(a.type(), PhotoAsset::kTypePhoto);
  EXPECT_FALSE(a.isVideo());
  EXPECT_EQ(a.exifOrientation(), 6);
  EXPECT_EQ(a.orientation(), 3);  // right
  EXPECT_EQ(a.metadata().value("Orientation").toInt(), 6);
  EXPECT_EQ(a.pixelSize(), QSize(20, 10));
  EXPECT_LE(qAbs(a.date().secsTo(QDateTime::currentDateTime())), 60);
  EXPECT_FALSE(a.duration().isValid());
  // The file sits in the album's folder under Pictures and reads back with its orientation.
  const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
  EXPECT_EQ(QFileInfo(a.filePath()).absolutePath(), QDir(pictures).filePath("Kelvor"));
  QImageReader reader(a.filePath());
  EXPECT_EQ(reader.transformation(), QImageIOHandler::TransformationRotate90);
}

TEST_F(PhotoLibraryTest, AnExistingTitleAnswersWithNothingAndSavesGoToTheFirstAlbumOfATitle) {
  std::vector<PhotoLibrary::AlbumAnswer> answers;
  for (int i = 0; i < 2; ++i)
    library.createAlbum("Kelvor", [&](PhotoLibrary::AlbumAnswer a, const PhotoAlbum&, const QString&) {
      answers.push_back(a);
    });
  settle();
  EXPECT_EQ(answers, (std::vector{PhotoLibrary::AlbumAnswer::Created, PhotoLibrary::AlbumAnswer::Exists}));

  // Another app's album of the same title keeps its own folder and stays empty.
  const auto other = library.addAlbum("Kelvor");
  ASSERT_TRUE(other.has_value());
  EXPECT_NE(other->path, library.album("Kelvor").path);
  const QString url = save(quadrants(8, 8), 1);
  std::optional<QList<PhotoAlbum>> albums;
  library.enumerateAlbums([&](const QList<PhotoAlbum>& list) { albums = list; }, nullptr);
  settle();
  ASSERT_TRUE(albums.has_value());
  ASSERT_EQ(albums->size(), 2);
  EXPECT_EQ(library.assets(albums->at(0)).size(), 1);
  EXPECT_TRUE(library.assets(albums->at(1)).isEmpty());
  EXPECT_EQ(urlsOf("Kelvor"), QStringList{url});
}

TEST_F(PhotoLibraryTest, AMissingAlbumGivesNoAnswerAndAnEmptyOneAnEmptyList) {
  EXPECT_FALSE(urlsOf("Kelvor").has_value());
  library.createAlbum("Kelvor", nullptr);
  settle();
  EXPECT_EQ(urlsOf("Kelvor"), QStringList());
}

TEST_F(PhotoLibraryTest, TitlesThatWouldLeaveThePicturesFolderAreRefused) {
  for (const QString& title : QStringList{"", "..", "a/b", "..\\x", "x\ny"}) {
    QString error;
    EXPECT_EQ(save(quadrants(4, 4), 1, title, &error), QString()) << title.toStdString();
    EXPECT_FALSE(error.isEmpty());
  }
  const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
  EXPECT_TRUE(QDir(QFileInfo(pictures).absolutePath()).entryList({"*.jpg"}, QDir::Files).isEmpty());
}

TEST_F(PhotoLibraryTest, PicturesComeUprightAtTheirSizesAndThumbnailsAreCachedOnDisk) {
  // Stored 400 × 200 with orientation 6: upright it is 200 wide and 400 high, red top-right.
  const PhotoAsset a = assetAt(save(quadrants(400, 200), 6));
  const QImage square = a.thumbnail();
  EXPECT_EQ(square.size(), QSize(150, 150));
  const QImage aspect = a.aspectRatioThumbnail();
  EXPECT_EQ(aspect.size(), QSize(150, 300));
  EXPECT_TRUE(near(aspect.pixel(140, 10), qRgb(255, 0, 0)));
  EXPECT_TRUE(near(aspect.pixel(10, 10), qRgb(0, 0, 255)));
  const QImage full = a.fullScreenImage();
  EXPECT_EQ(full.size(), QSize(200, 400));  // never enlarged
  const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + "/thumbnails";
  EXPECT_EQ(QDir(cache).entryList(QDir::Files).size(), 2);

  const PhotoAsset big = assetAt(save(quadrants(3000, 1000), 1));
  EXPECT_EQ(big.fullScreenImage().size(), QSize(750, 250));
  EXPECT_EQ(big.aspectRatioThumbnail().size(), QSize(300, 100));
}

TEST_F(PhotoLibraryTest, RawBytesReadBackInPiecesAndStopAtTheEnd) {
  const PhotoAsset a = assetAt(save(quadrants(64, 64), 1));
  QFile file(a.filePath());
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray whole = file.readAll();
  EXPECT_EQ(a.size(), whole.size());
  QByteArray joined;
  for (qint64 offset = 0;; offset += 100) {
    const QByteArray piece = a.getBytes(offset, 100);
    if (piece.isEmpty()) break;
    joined += piece;
  }
  EXPECT_EQ(joined, whole);
  QString error;
  EXPECT_TRUE(a.getBytes(-1, 10, &error).isEmpty());
  EXPECT_FALSE(error.isEmpty());
}

TEST_F(PhotoLibraryTest, SavedBytesKeepTheirOrientationAndBytesThatAreNoPictureAreRefused) {
  const QByteArray turned = JpegExif::withOrientation(jpegOf(quadrants(30, 20)), 8);
  const PhotoAsset a = assetAt(saveData(turned));
  EXPECT_EQ(a.exifOrientation(), 8);
  EXPECT_EQ(a.pixelSize(), QSize(30, 20));
  QFile file(a.filePath());
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), turned);

  QString error;
  EXPECT_EQ(saveData("not a picture", &error), QString());
  EXPECT_FALSE(error.isEmpty());
  EXPECT_EQ(urlsOf("Kelvor")->size(), 1);
}

TEST_F(PhotoLibraryTest, SavedPngBytesAreKeptAsAPng) {
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  ASSERT_TRUE(quadrants(8, 6).save(&buffer, "PNG"));
  const PhotoAsset a = assetAt(saveData(png));
  EXPECT_EQ(a.ext(), "PNG");
  EXPECT_TRUE(a.url().endsWith("&ext=PNG"));
}

TEST_F(PhotoLibraryTest, OrientationWrittenIntoAJpegIsTheOneAReaderSees) {
  const QByteArray plain = jpegOf(quadrants(16, 8));
  for (int o = 1; o <= 8; ++o) {
    // Written twice: the second segment replaces the first rather than stacking on it.
    const QByteArray bytes = JpegExif::withOrientation(JpegExif::withOrientation(plain, o == 1 ? 6 : 1), o);
    QBuffer buffer;
    buffer.setData(bytes);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QImage img = reader.read();
    ASSERT_FALSE(img.isNull()) << o;
    EXPECT_EQ(img.size(), o >= 5 ? QSize(8, 16) : QSize(16, 8)) << o;
    EXPECT_EQ(bytes.count("Exif"), 1) << o;
  }
  EXPECT_EQ(JpegExif::withOrientation("plain text", 6), QByteArray("plain text"));
}

TEST_F(PhotoLibraryTest, AVideoIsCopiedInWithItsKindAndExtension) {
  QTemporaryDir dir;
  const QString source = dir.filePath("clip.mp4");
  QFile f(source);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(QByteArray(5000, 'v'));
  f.close();
  std::optional<std::pair<QString, QString>> answer;
  library.saveVideo(source, "Tesma_7", [&](const QString& url, const QString& e) { answer.emplace(url, e); });
  ASSERT_TRUE(waitFor([&] { return answer.has_value(); }));
  EXPECT_TRUE(answer->first.endsWith("&ext=MP4")) << answer->first.toStdString();
  const PhotoAsset a = assetAt(answer->first);
  EXPECT_TRUE(a.isVideo());
  EXPECT_EQ(a.type(), PhotoAsset::kTypeVideo);
  EXPECT_EQ(a.size(), 5000);
  EXPECT_FALSE(a.thumbnail().isNull());
  EXPECT_TRUE(QFile::exists(source));

  answer.reset();
  library.saveVideo(dir.filePath("gone.mov"), "Tesma_7", [&](const QString& url, const QString& e) {
    answer.emplace(url, e);
  });
  ASSERT_TRUE(waitFor([&] { return answer.has_value(); }));
  EXPECT_TRUE(answer->first.isEmpty());
  EXPECT_FALSE(answer->second.isEmpty());
}

// A moved video keeps its file where it can (a rename); from another file system (the shared
// memory one here) it is copied once and the source goes all the same.
TEST_F(PhotoLibraryTest, AMovedVideoIsRenamedIntoTheAlbumOrCopiedAcrossFileSystems) {
  QDir().mkpath(library.rootPath());
  const auto device = [](const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? std::optional<dev_t>(st.st_dev) : std::nullopt;
  };
  struct Case {
    const char* name;
    QString folder;  // where the source is written
    bool sameFileSystem;
  };
  QTemporaryDir local(library.rootPath() + "/../moving-XXXXXX");
  QTemporaryDir shared("/dev/shm/kelvor-moving-XXXXXX");
  const Case cases[] = {{"same file system", local.path(), true}, {"another file system", shared.path(), false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.folder.isEmpty() || !device(c.folder) || (*device(c.folder) == *device(library.rootPath())) != c.sameFileSystem) {
      // Only a machine without a second file system lacks the second case.
      EXPECT_FALSE(c.sameFileSystem) << "no folder beside the library";
      continue;
    }
    const QString source = QDir(c.folder).filePath("clip.mov");
    const QByteArray bytes = QByteArray(300000, 'm') + c.name;
    QFile f(source);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    f.close();
    struct stat before {};
    ASSERT_EQ(::stat(QFile::encodeName(source).constData(), &before), 0);
    std::optional<std::pair<QString, QString>> answer;
    library.moveVideo(source, "Tesma_7", [&](const QString& url, const QString& e) { answer.emplace(url, e); });
    ASSERT_TRUE(waitFor([&] { return answer.has_value(); }));
    ASSERT_FALSE(answer->first.isEmpty()) << answer->second.toStdString();
    const PhotoAsset a = assetAt(answer->first);
    QFile saved(a.filePath());
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), bytes);
    struct stat after {};
    ASSERT_EQ(::stat(QFile::encodeName(a.filePath()).constData(), &after), 0);
    EXPECT_EQ(after.st_ino == before.st_ino, c.sameFileSystem);
    EXPECT_FALSE(QFile::exists(source));
  }
}

TEST_F(PhotoLibraryTest, DeletionCompletesOffTheMainThreadAndRemovesOnlyWhatWasNamed) {
  const QString keep = save(quadrants(8, 8), 1);
  const QString doomed = save(quadrants(8, 8), 1);
  const PhotoAsset d = assetAt(doomed);
  d.thumbnail();
  const auto [ok, error] = remove({doomed});
  EXPECT_TRUE(ok) << error.toStdString();
  EXPECT_NE(completionThread, QThread::currentThread());
  EXPECT_FALSE(QFile::exists(d.filePath()));
  EXPECT_FALSE(library.assetForUrl(doomed).has_value());
  EXPECT_EQ(urlsOf("Kelvor"), QStringList{keep});
  const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + "/thumbnails";
  EXPECT_TRUE(QDir(cache).entryList({d.id() + "*"}, QDir::Files).isEmpty());

  // A change naming an unknown asset fails as a whole.
  const auto [ok2, error2] = remove({keep, PhotoAsset::urlFor("00000000-0000-0000-0000-000000000000", "JPG")});
  EXPECT_FALSE(ok2);
  EXPECT_FALSE(error2.isEmpty());
  EXPECT_EQ(urlsOf("Kelvor"), QStringList{keep});
}

TEST_F(PhotoLibraryTest, UrlsThatNameNoAssetFindNothing) {
  save(quadrants(8, 8), 1);
  for (const QString& url : QStringList{"", "assets-library://asset/asset.JPG?id=&ext=JPG", "http://x/?id=1&ext=JPG",
                            "assets-library://asset/asset.JPG?id=../../etc&ext=JPG",
                            "assets-library://asset/asset.JPG?id=' OR 1=1 --&ext=JPG"}) {
    std::optional<std::optional<PhotoAsset>> found;
    library.assetForUrl(url, [&](const std::optional<PhotoAsset>& a) { found = a; }, nullptr);
    settle();
    ASSERT_TRUE(found.has_value()) << url.toStdString();
    EXPECT_FALSE(found->has_value()) << url.toStdString();
  }
}

TEST_F(PhotoLibraryTest, ADeniedLibraryRefusesEveryCallWithTheDeniedText) {
  const QString url = save(quadrants(8, 8), 1);
  PhotoLibrary::setAuthorizationStatus(PhotoLibrary::AuthorizationStatus::Denied);
  QStringList errors;
  auto failed = [&](const QString& e) { errors << e; };
  library.createAlbum("Other", [&](PhotoLibrary::AlbumAnswer a, const PhotoAlbum&, const QString& e) {
    EXPECT_EQ(a, PhotoLibrary::AlbumAnswer::Error);
    errors << e;
  });
  library.enumerateAlbums([](const QList<PhotoAlbum>&) { ADD_FAILURE(); }, failed);
  library.assetUrls("Kelvor", [](const QStringList&) { ADD_FAILURE(); }, failed);
  library.assetForUrl(url, [](const std::optional<PhotoAsset>&) { ADD_FAILURE(); }, failed);
  settle();
  QString saveError;
  EXPECT_EQ(save(quadrants(8, 8), 1, "Kelvor", &saveError), QString());
  errors << saveError;
  errors << remove({url}).second;
  ASSERT_EQ(errors.size(), 6);
  for (const QString& e : errors) EXPECT_TRUE(e.contains("Global denied access")) << e.toStdString();
  EXPECT_FALSE(library.addAlbum("Other").has_value());

  PhotoLibrary::setAuthorizationStatus(PhotoLibrary::AuthorizationStatus::Authorized);
  EXPECT_EQ(urlsOf("Kelvor"), QStringList{url});
}

TEST_F(PhotoLibraryTest, AnAnswerIsDroppedWhenItsContextDiesFirst) {
  bool called = false;
  {
    QObject context;
    library.saveImage(quadrants(8, 8), 1, "Kelvor", [&](const QString&, const QString&) { called = true; }, &context);
  }
  library.waitForWork();
  settle();
  EXPECT_FALSE(called);
  EXPECT_EQ(urlsOf("Kelvor")->size(), 1);  // the save itself went through
}

TEST_F(PhotoLibraryTest, AListedAlbumAgreesRowByRowWithEachAssetLookedUpAlone) {
  // Kinds and extensions change from row to row, and the album's folder name is not ASCII.
  const QString title = QStringLiteral("旅行 Kelvor");
  QTemporaryDir dir;
  auto video = [&](const QString& name) {
    QFile f(dir.filePath(name));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(100, 'v'));
    f.close();
    std::optional<QString> url;
    library.saveVideo(dir.filePath(name), title, [&](const QString& u, const QString&) { url = u; });
    EXPECT_TRUE(waitFor([&] { return url.has_value(); }));
    return url.value_or(QString());
  };
  const QStringList urls = {save(quadrants(40, 30), 1, title), video("a.mp4"), video("b.mov"),
                            save(quadrants(20, 10), 6, title), save(quadrants(8, 8), 3, title)};
  const auto album = library.album(title);
  const QList<PhotoAsset> listed = library.assets(album);
  ASSERT_EQ(listed.size(), urls.size());
  for (int i = 0; i < urls.size(); ++i) {
    SCOPED_TRACE(i);
    const PhotoAsset alone = assetAt(urls[i]);
    const PhotoAsset& row = listed[i];
    EXPECT_EQ(row.url(), urls[i]);
    EXPECT_EQ(row.type(), alone.type());
    EXPECT_EQ(row.ext(), alone.ext());
    EXPECT_EQ(row.uti(), alone.uti());
    EXPECT_EQ(row.date(), alone.date());
    EXPECT_EQ(row.duration(), alone.duration());
    EXPECT_EQ(row.exifOrientation(), alone.exifOrientation());
    EXPECT_EQ(row.pixelSize(), alone.pixelSize());
    EXPECT_EQ(row.filePath(), alone.filePath());
    EXPECT_TRUE(QFile::exists(row.filePath())) << row.filePath().toStdString();
  }
  EXPECT_EQ(listed[1].ext(), "MP4");
  EXPECT_EQ(listed[2].ext(), "MOV");
  EXPECT_TRUE(listed[2].isVideo());
  EXPECT_FALSE(listed[3].isVideo());
}

// Not run on its own: the writer the tests below start as separate programs.
TEST_F(PhotoLibraryTest, DISABLED_WriterChild) {
  isolateHome(qEnvironmentVariable("KELVOR_TEST_SHARED_HOME"));
  const int count = qEnvironmentVariableIntValue("KELVOR_TEST_WRITER_PHOTOS");
  const int shade = qEnvironmentVariableIntValue("KELVOR_TEST_WRITER_SHADE");
  const QString album = qEnvironmentVariable("KELVOR_TEST_WRITER_ALBUM");
  library.album(album);  // opens the index, even with nothing to save
  int answered = 0;
  QStringList errors;
  for (int i = 0; i < count; ++i) {
    QImage img(32, 32, QImage::Format_RGB32);
    img.fill(QColor(shade, (i * 8) % 256, 200));
    library.saveImage(img, 1, album, [&](const QString& url, const QString& error) {
      ++answered;
      if (url.isEmpty()) errors << error;
    });
  }
  // Asked to, moves a video file in.
  const QString video = qEnvironmentVariable("KELVOR_TEST_WRITER_VIDEO");
  if (!video.isEmpty()) {
    library.moveVideo(video, album, [&](const QString& url, const QString& error) {
      ++answered;
      if (url.isEmpty()) errors << error;
    });
  }
  ASSERT_TRUE(waitFor([&] { return answered == count + (video.isEmpty() ? 0 : 1); }, 60000));
  EXPECT_TRUE(errors.isEmpty()) << errors.join("; ").toStdString();
  // Asked to, deletes the album's first photo.
  if (qEnvironmentVariableIntValue("KELVOR_TEST_WRITER_DELETE") > 0) {
    const QList<PhotoAsset> assets = library.assets(library.album(album));
    ASSERT_FALSE(assets.isEmpty());
    std::atomic<bool> deleted = false;
    library.deleteAssets({assets.first().url()}, [&](bool ok, const QString&) { deleted = ok; });
    library.waitForWork();
    EXPECT_TRUE(deleted);
  }
}

TEST_F(PhotoLibraryTest, SeveralProgramsSavingIntoOneAlbumAtOnceKeepEveryPhoto) {
  const int copies = 3, photos = 30;
  runWriters(copies, photos);
  QList<PhotoAlbum> albums;
  library.enumerateAlbums([&](const QList<PhotoAlbum>& a) { albums = a; }, nullptr);
  settle();
  ASSERT_EQ(albums.size(), 1);  // one "Kelvor", not one per program
  const QList<PhotoAsset> assets = library.assets(albums.first());
  QSet<QString> files;
  for (const PhotoAsset& a : assets) {
    EXPECT_TRUE(QFileInfo(a.filePath()).isFile()) << a.filePath().toStdString();
    files.insert(a.filePath());
  }
  EXPECT_EQ(assets.size(), copies * photos);
  EXPECT_EQ(files.size(), copies * photos);  // no two rows share a file
  EXPECT_EQ(QDir(albums.first().path).entryList({"IMG_*"}, QDir::Files).size(), copies * photos);
}

TEST_F(PhotoLibraryTest, ACorruptIndexIsKeptAsideAndEveryPhotoOnDiskStaysInItsAlbum) {
  runWriters(1, 3, "Kelvor");
  runWriters(1, 2, "Tesma_7");
  const QByteArray garbage = QByteArray("this is not a database at all. ").repeated(200);
  {
    QFile index(indexPath());
    ASSERT_TRUE(index.open(QIODevice::WriteOnly | QIODevice::Truncate));
    index.write(garbage);
  }
  LogCapture log;
  QString error;
  const QString url = save(quadrants(40, 30), 1, "Kelvor", &error);  // the first use of the index here
  ASSERT_FALSE(url.isEmpty()) << error.toStdString();

  const QStringList kept = QDir(QFileInfo(indexPath()).absolutePath()).entryList({"PhotoLibrary.db.unreadable-*"});
  ASSERT_EQ(kept.size(), 1);
  QFile keptFile(QFileInfo(indexPath()).absoluteDir().filePath(kept.first()));
  ASSERT_TRUE(keptFile.open(QIODevice::ReadOnly));
  EXPECT_EQ(keptFile.readAll(), garbage);
  EXPECT_EQ(log.matching("PhotoLibrary.db.unreadable-").size(), 1);

  const QStringList kelvor = urlsOf("Kelvor").value_or(QStringList());
  ASSERT_EQ(kelvor.size(), 4);
  EXPECT_EQ(kelvor.last(), url);
  for (const QString& u : kelvor.mid(0, 3)) EXPECT_EQ(assetAt(u).pixelSize(), QSize(32, 32));
  EXPECT_EQ(urlsOf("Tesma_7").value_or(QStringList()).size(), 2);
}

TEST_F(PhotoLibraryTest, AnEmptyOrMissingIndexAdoptsEveryPhotoOnDisk) {
  const struct {
    const char* name;
    bool remove;
  } cases[] = {{"a zero-byte index", false}, {"no index at all", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir home;
    isolateHome(home.path());
    runWriters(1, 4, "Kelvor");
    runWriters(1, 2, "Tesma_7");
    if (c.remove) {
      ASSERT_TRUE(QFile::remove(indexPath()));
    } else {
      QFile index(indexPath());
      ASSERT_TRUE(index.open(QIODevice::WriteOnly | QIODevice::Truncate));
    }
    // Each case's first look at the index is from a program of its own, as after a restart.
    runWriters(1, 0, "Kelvor");
    platform::SqliteDatabase index;
    ASSERT_TRUE(index.open(indexPath(), true));
    const auto count = [&](const QString& album) {
      return index.query("SELECT a.id FROM assets a JOIN albums b ON a.album = b.id WHERE b.title = ?", {album}).size();
    };
    EXPECT_EQ(count("Kelvor"), 4);
    EXPECT_EQ(count("Tesma_7"), 2);
  }
}

// Photos and videos copied in by hand, named as saves name them, join an index that already
// holds albums: in an album's folder they join that album after its assets, in the order of
// their names; directly under the root they join no album; a folder that is no album's, a file
// named otherwise, an empty one and one that is no picture are left alone.
TEST_F(PhotoLibraryTest, AnIndexInUseTakesInTheSavesNamedFilesOfItsAlbumsAndTheRootOnly) {
  runWriters(1, 2, "Kelvor");
  const QDir root(QStandardPaths::writableLocation(QStandardPaths::PicturesLocation));
  const QByteArray photo = jpegOf(quadrants(40, 30));
  const struct {
    const char* file;  // under the root
    QByteArray bytes;
  } dropped[] = {
      {"Kelvor/VID_20200101_120001.mp4", QByteArray("not checked: a video's bytes are its own").repeated(4)},
      {"Kelvor/IMG_20200101_120000.jpg", photo},
      {"Kelvor/IMG_20200101_115959_2.jpg", photo},
      {"Kelvor/photo.jpg", photo},
      {"Kelvor/IMG_20200101_130000.jpg", QByteArray()},
      {"Kelvor/IMG_20200101_140000.jpg", QByteArray("no picture at all")},
      {"IMG_20200102_090000.jpg", photo},
      {"Holiday/IMG_20200103_100000.jpg", photo},
  };
  for (const auto& d : dropped) {
    ASSERT_TRUE(root.mkpath(QFileInfo(root.filePath(d.file)).path()));
    QFile out(root.filePath(d.file));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    ASSERT_EQ(out.write(d.bytes), d.bytes.size());
  }
  platform::SqliteDatabase index;
  ASSERT_TRUE(index.open(indexPath(), true));
  const auto rows = [&] {
    QStringList out;
    for (const QVariantMap& r : index.query("SELECT a.file, a.type, b.title FROM assets a LEFT JOIN albums b"
                                            " ON a.album = b.id ORDER BY a.seq"))
      out << r.value("title").toString() + ":" + r.value("file").toString() + ":" +
                 (r.value("type").toString() == PhotoAsset::kTypeVideo ? "video" : "photo");
    return out;
  };
  const QStringList before = rows();
  ASSERT_EQ(before.size(), 2);

  runWriters(1, 0, "Kelvor");  // the next program to use the library
  EXPECT_EQ(rows(), before + QStringList({"Kelvor:Kelvor/IMG_20200101_115959_2.jpg:photo",
                                          "Kelvor:Kelvor/IMG_20200101_120000.jpg:photo",
                                          "Kelvor:Kelvor/VID_20200101_120001.mp4:video",
                                          ":IMG_20200102_090000.jpg:photo"}));
  QStringList titles;
  for (const QVariantMap& a : index.query("SELECT title FROM albums ORDER BY id")) titles << a.value("title").toString();
  EXPECT_EQ(titles, QStringList({"Kelvor"}));
  // The album lists them too, with pictures of their own size.
  const QStringList urls = urlsOf("Kelvor").value_or(QStringList());
  ASSERT_EQ(urls.size(), 5);
  EXPECT_EQ(assetAt(urls[2]).pixelSize(), QSize(40, 30));
  EXPECT_TRUE(assetAt(urls[4]).isVideo());
}

// A program killed between the steps of a save or a deletion leaves every photo the user kept in
// its album once, and no name taken and never filled; so does one that has no liveness mark.
TEST_F(PhotoLibraryTest, AProgramKilledBetweenTheStepsOfASaveOrDeletionLosesAndResurrectsNothing) {
  const struct {
    const char* step;
    bool deletes;
    int inAlbum;  // after the next program opened the library
    bool markless = false;  // the marks folder is a file: saves are noted nowhere until whole
  } cases[] = {
      {"photos.claimed:3", false, 2},          // the third save's name is taken, the file still empty
      {"photos.written:3", false, 3},          // the third photo is on disk, no row names it yet
      {"photos.written:3", false, 3, true},    // the same without a mark: the index held meanwhile
      {"photos.delete-committed", true, 2},    // the row is gone, the file not yet
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.step) + (c.markless ? " without a mark" : ""));
    QTemporaryDir home;
    isolateHome(home.path());
    if (c.markless) {
      ASSERT_TRUE(QDir().mkpath(QFileInfo(platform::ProcessMark::folder()).path()));
      QFile blocker(platform::ProcessMark::folder());
      ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    QMap<QString, QString> env{{"KELVOR_TEST_CRASH_AT", c.step}};
    if (c.deletes) env.insert("KELVOR_TEST_WRITER_DELETE", "1");
    runWriters(1, 3, "Kelvor", env);
    runWriters(1, 0, "Kelvor");  // the next program to use the library
    platform::SqliteDatabase index;
    ASSERT_TRUE(index.open(indexPath(), true));
    const auto rows = index.query("SELECT file FROM assets ORDER BY seq");
    QStringList indexed;
    for (const QVariantMap& r : rows) indexed << QFileInfo(r.value("file").toString()).fileName();
    QStringList empty;
    const QStringList onDisk = savedFiles("Kelvor", &empty);
    EXPECT_EQ(indexed.size(), c.inAlbum) << indexed.join(", ").toStdString();
    EXPECT_EQ(QSet<QString>(indexed.begin(), indexed.end()), QSet<QString>(onDisk.begin(), onDisk.end()))
        << "indexed " << indexed.join(", ").toStdString() << " on disk " << onDisk.join(", ").toStdString();
    EXPECT_TRUE(empty.isEmpty()) << empty.join(", ").toStdString();
  }
}

// A program that took another's save for one cut short (its liveness mark gone astray) and
// finished it: the saving program, going on, keeps the file the index now names and reports
// the save done, instead of removing it as a failed save's.
TEST_F(PhotoLibraryTest, ASaveFinishedMeanwhileByAnotherProgramKeepsItsFile) {
  library.album("Kelvor");  // the index exists
  const auto held = startWriter(1, 90, "Kelvor", {{"KELVOR_TEST_HOLD_AT", "photos.written"}});
  QProcess& writer = *held;
  QByteArray said;
  ASSERT_TRUE(writerHeldAt(writer, "photos.written", &said)) << said.toStdString();

  // Its mark goes astray: to this program the save looks like one whose program is gone.
  const QDir marks(platform::ProcessMark::folder());
  const QString own = platform::ProcessMark::own();
  for (const QString& name : marks.entryList(QDir::Files))
    if (name != own) ASSERT_TRUE(QFile::remove(marks.filePath(name)));
  ASSERT_TRUE(library.adoptLeftovers());
  ASSERT_EQ(savedFiles("Kelvor").size(), 1);

  writer.write("\n");
  ASSERT_TRUE(writer.waitForFinished(30000));
  EXPECT_EQ(writer.exitCode(), 0) << (said + writer.readAll()).toStdString();
  const QList<PhotoAsset> assets = library.assets(library.album("Kelvor"));
  ASSERT_EQ(assets.size(), 1);
  EXPECT_TRUE(QFileInfo(assets.first().filePath()).isFile());
  EXPECT_EQ(savedFiles("Kelvor").size(), 1);
}

// Another writer (one that does not use the index) takes the name a moved video was given
// before the video gets there: the video goes in under another name, and the other file stays
// as it was.
TEST_F(PhotoLibraryTest, AMovedVideoNeverReplacesAFileAnotherWriterPutAtItsName) {
  library.album("Kelvor");  // the index exists
  const QString source = QDir::home().filePath("clip.mov");
  {
    QFile f(source);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(5000, 'v'));
  }
  const auto held = startWriter(0, 0, "Kelvor", {{"KELVOR_TEST_WRITER_VIDEO", source},
                                                  {"KELVOR_TEST_HOLD_AT", "photos.claimed"}});
  QProcess& writer = *held;
  QByteArray said;
  ASSERT_TRUE(writerHeldAt(writer, "photos.claimed", &said)) << said.toStdString();

  QString taken;
  {
    platform::SqliteDatabase index;
    ASSERT_TRUE(index.open(indexPath(), true));
    const auto rows = index.query("SELECT file FROM pending");
    ASSERT_EQ(rows.size(), 1);
    taken = QDir(QStandardPaths::writableLocation(QStandardPaths::PicturesLocation)).filePath(rows.first().value("file").toString());
  }
  {
    QFile other(taken);
    ASSERT_TRUE(other.open(QIODevice::WriteOnly | QIODevice::NewOnly));
    other.write("another program's");
  }
  writer.write("\n");
  ASSERT_TRUE(writer.waitForFinished(30000));
  EXPECT_EQ(writer.exitCode(), 0) << (said + writer.readAll()).toStdString();

  QFile other(taken);
  ASSERT_TRUE(other.open(QIODevice::ReadOnly));
  EXPECT_EQ(other.readAll(), QByteArray("another program's"));
  const QList<PhotoAsset> assets = library.assets(library.album("Kelvor"));
  ASSERT_EQ(assets.size(), 1);
  EXPECT_NE(assets.first().filePath(), taken);
  QFile moved(assets.first().filePath());
  ASSERT_TRUE(moved.open(QIODevice::ReadOnly));
  EXPECT_EQ(moved.readAll(), QByteArray(5000, 'v'));
  EXPECT_FALSE(QFile::exists(source));
}

// A moved video whose row cannot be written goes back where it came from, whether its save was
// noted under this program's mark or, without one, noted nowhere: the user's only copy is never
// lost to a failed save, nor left in the album unindexed.
TEST_F(PhotoLibraryTest, AMovedVideoThatCannotBeIndexedGoesBackWhereItCameFrom) {
  library.album("Kelvor");  // the index exists
  {
    platform::SqliteDatabase index;
    ASSERT_TRUE(index.open(indexPath()));
    ASSERT_TRUE(index.execute("CREATE TRIGGER refuse BEFORE INSERT ON assets BEGIN SELECT RAISE(ABORT, 'refused'); END"));
  }
  const QString marks = ProcessMark::folder();
  ASSERT_TRUE(QDir().mkpath(QFileInfo(marks).path()));
  for (const bool marked : {false, true}) {
    SCOPED_TRACE(marked ? "with a mark" : "without a mark");
    if (marked) {
      ASSERT_TRUE(QFile::remove(marks));
      ASSERT_FALSE(ProcessMark::own().isEmpty());
    } else {
      QFile blocker(marks);  // the marks folder is a file: no mark can be had
      ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    const QString source = QDir::home().filePath("clip.mov");
    const QByteArray bytes = QByteArray(5000, 'v') + (marked ? "marked" : "unmarked");
    {
      QFile f(source);
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
      f.write(bytes);
    }
    std::optional<std::pair<QString, QString>> answer;
    library.moveVideo(source, "Kelvor", [&](const QString& url, const QString& e) { answer.emplace(url, e); });
    ASSERT_TRUE(waitFor([&] { return answer.has_value(); }));
    EXPECT_TRUE(answer->first.isEmpty());
    EXPECT_TRUE(answer->second.contains("cannot index the asset")) << answer->second.toStdString();
    QFile back(source);
    ASSERT_TRUE(back.open(QIODevice::ReadOnly));
    EXPECT_EQ(back.readAll(), bytes);
    EXPECT_TRUE(savedFiles("Kelvor").isEmpty()) << savedFiles("Kelvor").join(", ").toStdString();
  }
}

// Another program's write to the index, held for seconds (longer than a read waits), holds saves
// up and fails none of them.
TEST_F(PhotoLibraryTest, SavesWaitOutAnotherProgramsWriteHeldForSeconds) {
  library.album("Kelvor");  // the index exists
  platform::SqliteDatabase holder;
  ASSERT_TRUE(holder.open(indexPath()));
  ASSERT_TRUE(holder.execute("BEGIN IMMEDIATE") && holder.execute("DELETE FROM removed"));
  int answered = 0;
  QStringList errors;
  for (int i = 0; i < 3; ++i) {
    QImage img(32, 32, QImage::Format_RGB32);
    img.fill(QColor(40 * i, 90, 200));
    library.saveImage(img, 1, "Kelvor", [&](const QString& url, const QString& error) {
      ++answered;
      if (url.isEmpty()) errors << error;
    });
  }
  // Held well past the two seconds a save once gave up after.
  QElapsedTimer held;
  held.start();
  while (held.elapsed() < 5000 && answered == 0) waitFor([&] { return answered > 0; }, 100);
  EXPECT_EQ(answered, 0) << errors.join("; ").toStdString();
  ASSERT_TRUE(holder.execute("ROLLBACK"));
  holder.close();
  ASSERT_TRUE(waitFor([&] { return answered == 3; }, 30000));
  EXPECT_TRUE(errors.isEmpty()) << errors.join("; ").toStdString();
  EXPECT_EQ(library.assets(library.album("Kelvor")).size(), 3);
}

// A video moved in from another file system is copied under a name no save has, and takes its
// own only once whole: nobody sees part of it, or an empty file, under the album's names.
TEST_F(PhotoLibraryTest, AVideoCopiedInFromAnotherFileSystemShowsUnderItsNameOnlyWhole) {
  library.album("Kelvor");  // the index exists
  ASSERT_TRUE(QDir().mkpath(library.rootPath()));
  QTemporaryDir other("/dev/shm/kelvor-moving-XXXXXX");
  struct stat there {}, here {};
  if (!other.isValid() || ::stat(QFile::encodeName(other.path()).constData(), &there) != 0 ||
      ::stat(QFile::encodeName(library.rootPath()).constData(), &here) != 0 || there.st_dev == here.st_dev)
    GTEST_SKIP() << "no second file system here";
  const QString source = other.filePath("clip.mov");
  const QByteArray bytes = QByteArray(3 << 20, 'v') + "end";  // several pieces
  {
    QFile f(source);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(bytes), bytes.size());
  }
  const auto held = startWriter(0, 0, "Kelvor", {{"KELVOR_TEST_WRITER_VIDEO", source}, {"KELVOR_TEST_HOLD_AT", "photos.copying"}});
  QByteArray said;
  ASSERT_TRUE(writerHeldAt(*held, "photos.copying", &said)) << said.toStdString();
  const QDir album(QDir(library.rootPath()).filePath("Kelvor"));
  const QStringList midway = album.entryList(QDir::Files);
  ASSERT_EQ(midway.size(), 1) << midway.join(", ").toStdString();
  EXPECT_TRUE(midway.first().endsWith(".part")) << midway.first().toStdString();

  held->write("\n");
  ASSERT_TRUE(held->waitForFinished(30000));
  EXPECT_EQ(held->exitCode(), 0) << (said + held->readAll()).toStdString();
  const QList<PhotoAsset> assets = library.assets(library.album("Kelvor"));
  ASSERT_EQ(assets.size(), 1);
  QFile saved(assets.first().filePath());
  ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
  EXPECT_EQ(saved.readAll(), bytes);
  EXPECT_EQ(album.entryList(QDir::Files), QStringList{QFileInfo(assets.first().filePath()).fileName()});
  EXPECT_FALSE(QFile::exists(source));
}

// Finishing what a gone program left never removes a file that a row of the index names, not
// even an empty one that the gone program's save had noted.
TEST_F(PhotoLibraryTest, FinishingAGoneProgramsSaveKeepsAFileTheIndexNames) {
  const PhotoAsset asset = assetAt(save(quadrants(8, 8), 1));
  const QString file = QDir(library.rootPath()).relativeFilePath(asset.filePath());
  {
    QFile emptied(asset.filePath());
    ASSERT_TRUE(emptied.open(QIODevice::WriteOnly | QIODevice::Truncate));
  }
  {
    platform::SqliteDatabase index;
    ASSERT_TRUE(index.open(indexPath()));
    ASSERT_TRUE(index.execute("INSERT INTO pending (file, id, album, ext, type, created, orientation, holder)"
                              " VALUES (?, 'GONE-0001', NULL, 'JPG', ?, 0, 1, '0123456789abcdef0123456789abcdef')",
                              {file, PhotoAsset::kTypePhoto}));
  }
  ASSERT_TRUE(library.adoptLeftovers());
  EXPECT_TRUE(QFileInfo(asset.filePath()).isFile());
  EXPECT_TRUE(library.assetForUrl(asset.url()).has_value());
}
