/*
 * Drives Fader on the fixture's virtual clock, where advance moves time by the given milliseconds,
 * so opacity and the completion callback are checked at exact instants. The cases are a fade whose
 * length isn't a multiple of the frame, a fade replaced mid-way, and a fade whose widget is
 * destroyed first.
 */
#include "platform/ui/Fader.h"
#include "support/AppTestFixture.h"

#include <QWidget>

using platform::Fader;

class FaderTest : public AppTestFixture {};

TEST_F(FaderTest, EndsExactlyOnTimeEvenWhenFramesDoNotDivideTheLength) {
  QWidget w;
  auto* fader = new Fader(&w);
  fader->setOpacity(0);
  int done = 0;
  fader->fadeTo(1.0, 250, [&] { ++done; });  // 250 is no multiple of the 16 ms frame
  advance(125);
  EXPECT_NEAR(fader->opacity(), 0.5, 0.07);
  // 125 + 124 = 249 ms is one short of the length, so opacity must still be below 1.0 with no
  // completion; the next millisecond must land it on exactly 1.0.
  advance(124);
  EXPECT_LT(fader->opacity(), 1.0);
  EXPECT_EQ(done, 0);
  advance(1);
  EXPECT_DOUBLE_EQ(fader->opacity(), 1.0);
  EXPECT_EQ(done, 1);
  EXPECT_FALSE(fader->isFading());
  advance(1000);
  EXPECT_EQ(done, 1);
}

TEST_F(FaderTest, ANewFadeReplacesTheRunningOneAndItsCompletion) {
  QWidget w;
  auto* fader = new Fader(&w);
  bool firstDone = false, secondDone = false;
  fader->fadeTo(0.0, 300, [&] { firstDone = true; });
  advance(100);
  fader->fadeTo(1.0, 200, [&] { secondDone = true; });
  advance(1000);
  EXPECT_FALSE(firstDone);
  EXPECT_TRUE(secondDone);
  EXPECT_DOUBLE_EQ(fader->opacity(), 1.0);
}

TEST_F(FaderTest, NothingRunsAfterTheWidgetIsGone) {
  bool done = false;
  {
    QWidget w;
    (new Fader(&w))->fadeTo(0.0, 200, [&] { done = true; });
  }
  advance(1000);
  EXPECT_FALSE(done);
}
