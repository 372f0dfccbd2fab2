/*
 * Checks that MoviePlayerViewController plays a clip file made at build time and stops on done(),
 * and that a missing file ends in its failed signal rather than a hang. Each test connects to
 * failed before play(), so an error raised early is still caught.
 */
#include "platform/ui/MoviePlayerViewController.h"
#include "support/AppTestFixture.h"

#include <QFileInfo>
#include <QMediaPlayer>

using namespace platform;

namespace {
class MoviePlayerTest : public AppTestFixture {};
}  // namespace

// Presenting the player is covered with the album browser; here the clip itself plays.
TEST_F(MoviePlayerTest, TheClipPlaysAndDoneStopsIt) {
  ASSERT_TRUE(QFileInfo::exists(KELVOR_TEST_VIDEO)) << "made at build time by scripts/make-test-video";
  MoviePlayerViewController player(QUrl::fromLocalFile(KELVOR_TEST_VIDEO));
  QString error;
  QObject::connect(&player, &MoviePlayerViewController::failed, [&](const QString& e) { error = e; });
  player.play();
  QMediaPlayer* media = player.moviePlayer();
  // The wait ends as soon as playback has moved or failed has given a message, so a broken clip
  // fails fast instead of using the full 15 seconds.
  EXPECT_TRUE(waitFor([&] { return media->position() > 0 || !error.isEmpty(); }, 15000));
  EXPECT_TRUE(error.isEmpty()) << error.toStdString();
  EXPECT_NEAR(media->duration(), 2000, 300);
  player.done();
  EXPECT_EQ(media->playbackState(), QMediaPlayer::StoppedState);
}

TEST_F(MoviePlayerTest, AMissingFileIsReportedNotHung) {
  MoviePlayerViewController player(QUrl::fromLocalFile("/nonexistent/clip.mov"));
  QString error;
  QObject::connect(&player, &MoviePlayerViewController::failed, [&](const QString& e) { error = e; });
  player.play();
  EXPECT_TRUE(waitFor([&] { return !error.isEmpty(); }, 10000));
}
