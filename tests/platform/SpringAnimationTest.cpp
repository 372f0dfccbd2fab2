/*
 * Tests SpringAnimation::moveCenterY, which springs a widget's vertical centre to a target under a
 * key per widget and returns the running animation. The fixture's advance drives time; a finished
 * spring lands exactly on its target and is deleted later, and a new spring under the same key
 * replaces the old one, starting from the widget's current position.
 */
#include "platform/ui/SpringAnimation.h"
#include "support/AppTestFixture.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QWidget>

using platform::SpringAnimation;

namespace {
class SpringAnimationTest : public AppTestFixture {};
int centreY(const QWidget& w) { return w.y() + w.height() / 2; }
}  // namespace

TEST_F(SpringAnimationTest, ABouncySpringOvershootsThenSettlesExactlyOnItsTarget) {
  QWidget host;
  QWidget panel(&host);
  panel.setGeometry(0, 667, 375, 257);
  // The centre starts at 667 + 257 / 2 = 795, so the target is 538.
  const int target = centreY(panel) - 257;
  QPointer<SpringAnimation> spring = SpringAnimation::moveCenterY(&panel, target, 10, "position");
  ASSERT_TRUE(spring);
  EXPECT_EQ(SpringAnimation::running(&panel, "position"), spring.data());
  int highest = centreY(panel);
  // Steps of 16 ms for up to 3 s, ending early once the spring is gone; the minimum centre records
  // the overshoot, since the panel moves up.
  for (int t = 0; t < 3000 && spring; t += 16) {
    advance(16);
    highest = std::min(highest, centreY(panel));
  }
  EXPECT_LT(highest, target);  // it went past its target on the way
  EXPECT_EQ(centreY(panel), target);
  // The finished spring is deleted later; flushing deferred deletes lets the QPointer go null.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(spring);
}

TEST_F(SpringAnimationTest, ANewSpringUnderTheSameKeyTakesOverFromWhereTheOldOneGot) {
  QWidget host;
  QWidget panel(&host);
  panel.setGeometry(0, 600, 100, 100);
  QPointer<SpringAnimation> first = SpringAnimation::moveCenterY(&panel, 100, 0, "position");
  advance(100);
  const int midway = centreY(panel);
  EXPECT_LT(midway, 650);
  EXPECT_GT(midway, 100);
  bool done = false;
  // Same key: the first spring is dropped at once and the new one starts from midway.
  SpringAnimation::moveCenterY(&panel, 400, 0, "position", [&] { done = true; });
  EXPECT_FALSE(first);
  EXPECT_EQ(panel.findChildren<SpringAnimation*>().size(), 1);
  advance(3000);
  EXPECT_TRUE(done);
  EXPECT_EQ(centreY(panel), 400);
}
