/*
 * Exercises the image loader against the local development server's canned replies. Each test gets
 * a fresh loader whose disk cache lives in its own temporary directory. The `download` helper
 * starts several requests at once and collects what each callback reports, including the thread it
 * ran on. The tests cover worker-thread delivery, memory and disk cache hits that never reach the
 * server, rejection of broken or oversized images, and main-thread delivery to a context object
 * that is dropped once that object is destroyed.
 */
#include "platform/net/ImageLoader.h"
#include "support/DevServerFixture.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QMutex>
#include <QThread>

using platform::ImageLoader;

namespace {

// Encodes a solid-colour image of the given size as PNG bytes in memory, for use as a canned reply
// body.
QByteArray png(const QSize& size, QColor colour) {
  QImage image(size, QImage::Format_ARGB32);
  image.fill(colour);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

// What one download answered, and on which thread.
struct Answer {
  QImage image;
  bool finished = false;
  // Starts true so that a callback that never ran fails the tests' off-main-thread checks, just as
  // `finished` starting false fails the success checks.
  bool onMainThread = true;
};

class ImageLoaderTest : public DevServerFixture {
protected:
  void SetUp() override {
    DevServerFixture::SetUp();
    // A new loader per test, pointed at this fixture's temporary directory, keeps memory and disk
    // caches from carrying over between tests.
    loader = std::make_unique<ImageLoader>();
    loader->setDiskCacheDirectory(cacheDir.path());
  }
  QUrl url(const QString& path) { return QUrl(server().url() + path); }
  // Starts downloads of `paths` at once and waits for every answer.
  QList<Answer> download(const QStringList& paths) {
    QMutex lock;
    QList<Answer> answers(paths.size());
    int done = 0;
    for (int i = 0; i < paths.size(); ++i) {
      // The callback captures `lock`, `answers` and `done` by reference and may run on a worker
      // thread, so every write is made under the mutex; `i` is captured by value so each request
      // fills its own slot.
      loader->downloadImage(url(paths.at(i)), [&, i](const QImage& image, const QString&, bool finished) {
        QMutexLocker hold(&lock);
        answers[i] = {image, finished, QThread::currentThread() == QCoreApplication::instance()->thread()};
        ++done;
      });
    }
    EXPECT_TRUE(waitFor([&] {
      QMutexLocker hold(&lock);
      return done == paths.size();
    }));
    // Waiting for the workers before returning keeps any worker from touching these stack locals
    // after the function has left.
    loader->waitForWorkers();
    return answers;
  }
  QTemporaryDir cacheDir;
  // Declared after `cacheDir`, so the loader is destroyed before the temporary directory is
  // removed.
  std::unique_ptr<ImageLoader> loader;
};

}  // namespace

TEST_F(ImageLoaderTest, PicturesArriveOffTheMainThreadAndComeFromTheCachesAfterwards) {
  server().setCannedReply("/upload/a.png", {200, "image/png", png({30, 20}, Qt::red), 0});
  server().setCannedReply("/upload/b.png", {200, "image/png", png({10, 10}, Qt::blue), 0});
  const QList<Answer> first = download({"/upload/a.png", "/upload/b.png"});
  for (const Answer& a : first) {
    EXPECT_TRUE(a.finished);
    EXPECT_FALSE(a.onMainThread);
  }
  EXPECT_EQ(first[0].image.size(), QSize(30, 20));
  EXPECT_EQ(first[1].image.pixelColor(0, 0), QColor(Qt::blue));

  // Again: from memory, then (memory emptied) from the disk, never from the server.
  EXPECT_EQ(download({"/upload/a.png"}).first().image, first[0].image);
  loader->clearMemory();
  // An empty memory cache here proves that the next download can only be served from the disk
  // cache or the server.
  EXPECT_TRUE(loader->cachedImage(url("/upload/a.png")).isNull());
  EXPECT_EQ(download({"/upload/a.png"}).first().image, first[0].image);
  // One request in total shows that both repeat downloads were answered by the caches.
  EXPECT_EQ(server().requestCount("/upload/a.png"), 1);
  EXPECT_FALSE(QDir(cacheDir.path()).entryList(QDir::Files).isEmpty());
}

TEST_F(ImageLoaderTest, AnythingThatIsNotAWholePictureIsNotFinished) {
  QByteArray cut = png({40, 40}, Qt::green);
  // Dropping the second half leaves a PNG that starts validly but has no end.
  cut.chop(cut.size() / 2);
  // A header announcing 60000 × 60000 pixels: refused before any pixel is allocated.
  QByteArray huge = png({1, 1}, Qt::green);
  // Overwrites eight bytes at offset 16, where a PNG's IHDR chunk keeps its width and height.
  huge.replace(16, 8, QByteArray::fromHex("0000EA600000EA60"));
  server().setCannedReply("/upload/text.png", {200, "image/png", "<html>not a picture</html>", 0});
  server().setCannedReply("/upload/cut.png", {200, "image/png", cut, 0});
  server().setCannedReply("/upload/huge.png", {200, "image/png", huge, 0});
  server().setCannedReply("/upload/gone.png", {404, "text/html", "{}", 0});
  const QList<Answer> answers = download({"/upload/text.png", "/upload/cut.png", "/upload/huge.png", "/upload/gone.png"});
  for (const Answer& a : answers) {
    EXPECT_FALSE(a.finished);
    EXPECT_TRUE(a.image.isNull());
    EXPECT_FALSE(a.onMainThread);
  }
}

TEST_F(ImageLoaderTest, ScreensGetTheirPictureOnTheMainThreadOnlyWhileTheyLive) {
  server().setCannedReply("/upload/a.png", {200, "image/png", png({8, 8}, Qt::red), 0});
  QObject screen;
  QImage shown;
  bool onMain = false;
  loader->loadImage(url("/upload/a.png"), &screen, [&](const QImage& image) {
    shown = image;
    onMain = QThread::currentThread() == QCoreApplication::instance()->thread();
  });
  ASSERT_TRUE(waitFor([&] { return !shown.isNull(); }));
  EXPECT_TRUE(onMain);

  int calls = 0;
  {
    QObject gone;
    // `gone` is destroyed as the block ends, right after the request is made, so its callback must
    // never be invoked.
    loader->loadImage(url("/upload/a.png"), &gone, [&](const QImage&) { ++calls; });
  }
  loader->waitForWorkers();
  // A predicate that never holds makes waitFor run until its limit of 200, giving any delivery
  // queued for the destroyed object time to arrive before the count is checked.
  waitFor([] { return false; }, 200);
  EXPECT_EQ(calls, 0);
}
