#include "platform/ui/MoviePlayerViewController.h"
#include "platform/ui/Window.h"
#include "support/AppTestFixture.h"

#include <QFileInfo>
#include <QMediaPlayer>

using namespace platform;

namespace {
class MoviePlayerTest : public AppTestFixture {};
}  // namespace

TEST_F(MoviePlayerTest, ThePresentedPlayerPlaysTheClipAndItsButtonClosesIt) {
  ASSERT_TRUE(QFileInfo::exists(KELVOR_TEST_VIDEO)) << "made at build time by scripts/make-test-video";
  Window win;
  win.makeKeyAndVisible();
  auto* root = new ViewController;
  win.setRootViewController(root);
  auto* player = new MoviePlayerViewController(QUrl::fromLocalFile(KELVOR_TEST_VIDEO), root);
  QString error;
  QObject::connect(player, &MoviePlayerViewController::failed, [&](const QString& e) { error = e; });
  player->play();
  root->presentViewController(player, false);
  settle();
  QMediaPlayer* media = player->moviePlayer();
  EXPECT_TRUE(waitFor([&] { return media->position() > 0 || !error.isEmpty(); }, 15000));
  EXPECT_TRUE(error.isEmpty()) << error.toStdString();
  EXPECT_NEAR(media->duration(), 2000, 300);
  EXPECT_EQ(root->presentedViewController(), player);
  player->done();
  settle();
  EXPECT_EQ(media->playbackState(), QMediaPlayer::StoppedState);
  EXPECT_EQ(root->presentedViewController(), nullptr);
}

TEST_F(MoviePlayerTest, AMissingFileIsReportedNotHung) {
  MoviePlayerViewController player(QUrl::fromLocalFile("/nonexistent/clip.mov"));
  QString error;
  QObject::connect(&player, &MoviePlayerViewController::failed, [&](const QString& e) { error = e; });
  player.play();
  EXPECT_TRUE(waitFor([&] { return !error.isEmpty(); }, 10000));
}
