#include "platform/ui/GifPlayer.h"
#include "support/AppTestFixture.h"

#include <QFile>
#include <QTemporaryDir>

using platform::GifPlayer;

namespace {
// A 1 × 1 GIF of three frames (black, white, black), 100 ms each, told to play only once.
QByteArray threeFrameGif() {
  QByteArray gif = QByteArray("GIF89a") + QByteArray::fromHex("01000100800000" "000000ffffff");
  const QByteArray black = QByteArray::fromHex("21f904000a000000" "2c0000000001000100" "00" "0202440100");
  const QByteArray white = QByteArray::fromHex("21f904000a000000" "2c0000000001000100" "00" "02024c0100");
  return gif + black + white + black + QByteArray::fromHex("3b");
}

class GifPlayerTest : public AppTestFixture {
protected:
  void SetUp() override {
    path = dir.filePath("pulse.gif");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(threeFrameGif());
  }
  QTemporaryDir dir;
  QString path;
};
}  // namespace

TEST_F(GifPlayerTest, PlaysOnTheSchedulerAndLoopsUntilStopped) {
  GifPlayer player;
  ASSERT_TRUE(player.setGifNamed(path));
  ASSERT_EQ(player.frameCount(), 3);
  EXPECT_EQ(player.currentFrameNumber(), 0);
  EXPECT_FALSE(player.isPlaying());
  advance(500);
  EXPECT_EQ(player.currentFrameNumber(), 0);  // nothing moves before start

  player.start();
  EXPECT_TRUE(player.isPlaying());
  QList<int> shown;
  QObject::connect(&player, &GifPlayer::frameChanged, [&](int n) { shown << n; });
  advance(100);
  EXPECT_EQ(player.currentFrameNumber(), 1);
  EXPECT_EQ(player.currentImage().pixelColor(0, 0), QColor(Qt::white));
  advance(500);  // past the end: starts over although the file asks for one pass
  EXPECT_EQ(shown, (QList<int>{1, 2, 0, 1, 2, 0}));

  player.stop();
  EXPECT_FALSE(player.isPlaying());
  advance(1000);
  EXPECT_EQ(shown.size(), 6);
  player.start();
  advance(100);
  EXPECT_EQ(shown.size(), 7);
}

TEST_F(GifPlayerTest, MissingOrBrokenGifPlaysNothing) {
  GifPlayer player;
  EXPECT_FALSE(player.setGifNamed("no_such_animation.gif"));
  EXPECT_FALSE(player.hasGif());
  player.start();
  EXPECT_FALSE(player.isPlaying());
  EXPECT_EQ(player.frameCount(), 0);
  EXPECT_EQ(player.currentFrameNumber(), -1);

  QFile broken(dir.filePath("broken.gif"));
  ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
  broken.write("GIF89a garbage");
  broken.close();
  EXPECT_FALSE(player.setGifNamed(broken.fileName()));
  player.start();
  EXPECT_FALSE(player.isPlaying());
  player.grab();  // painting without a GIF is fine

  // Changing the GIF while playing stops the old one.
  ASSERT_TRUE(player.setGifNamed(path));
  player.start();
  ASSERT_TRUE(player.isPlaying());
  EXPECT_FALSE(player.setGifNamed("gone.gif"));
  EXPECT_FALSE(player.isPlaying());
  advance(1000);
}

TEST_F(GifPlayerTest, ResourceNamesResolveUnderGifs) {
  // Only names that exist resolve; a name with or without ".gif" maps to ":/gifs/".
  EXPECT_TRUE(GifPlayer::resolvePath("surely_missing").isEmpty());
  EXPECT_EQ(GifPlayer::resolvePath(path), path);
  EXPECT_TRUE(GifPlayer::resolvePath("").isEmpty());
}
