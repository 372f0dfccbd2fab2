/*
 * Tests the bottom panel. Its message wraps or is cut so the detail button sits 5 below it without
 * passing lowestDetailTop. The tests also cover the message font size per screen, the detail
 * button running its block only when one is set, and the close control sliding the panel down and
 * then deleting it. Each panel is 257 tall, sits at the bottom of a window-sized host widget, and
 * is owned by that host.
 */
#include "platform/ui/Window.h"
#include "scenes/LightToast.h"
#include "support/AppTestFixture.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>

using platform::Window;

namespace {

class LightToastTest : public AppTestFixture {
protected:
  void SetUp() override {
    host.resize(Window::kWidth, Window::kHeight);
    host.show();
  }
  LightToast* makeToast() {
    return new LightToast(QRect(0, Window::kHeight - 257, Window::kWidth, 257), &host);
  }
  QWidget host;
};

}  // namespace

// The text wraps over the room above the detail button's lowest place; a longer one is cut with
// "…" there, so the button follows 5 under the last line shown and never leaves the panel.
TEST_F(LightToastTest, TheDetailButtonFollowsFiveUnderTheLastLineShownAndStaysInThePanel) {
  LightToast* toast = makeToast();
  const QString sentence = "柔和的冷色光，像躺在草地上看星星。";
  const QList<std::pair<QString, bool>> rows = {{"短", false},
                                                {sentence.repeated(4), false},
                                                {sentence.repeated(40), true},
                                                {QString("一行字\n").repeated(20), true},
                                                {QString("光 ").repeated(3000), true}};
  // A short text and four sentences fit. Forty sentences, twenty newline-separated lines and 3000
  // spaced characters are cut to a prefix followed by "…".
  for (const auto& [text, cut] : rows) {
    SCOPED_TRACE(text.size());
    toast->setUpMessage(text);
    QLabel* message = toast->messageLabel();
    const QString shown = message->text();
    EXPECT_EQ(shown != text, cut);
    if (cut) {
      EXPECT_TRUE(shown.endsWith(QStringLiteral("…"))) << shown.toStdString();
      EXPECT_TRUE(text.startsWith(shown.chopped(1))) << shown.toStdString();
    }
    EXPECT_EQ(message->x(), 25);
    EXPECT_EQ(message->width(), Window::kWidth - 50);
    EXPECT_GE(message->height(), message->heightForWidth(message->width()) - 1);
    // geometry().bottom() is the top plus height minus 1, hence the +1 before the 5 gap.
    EXPECT_EQ(toast->viewDetail()->y(), message->geometry().bottom() + 1 + 5);
    EXPECT_EQ(toast->viewDetail()->x(), Window::kWidth - 100 - 25);
    EXPECT_LE(toast->viewDetail()->y(), toast->lowestDetailTop());
    // For a 257-tall panel the lowest button top is 202.
    EXPECT_EQ(toast->lowestDetailTop(), toast->height() - 55);
    // A cut text fills the room: no further line would have fitted.
    if (cut) EXPECT_GT(toast->viewDetail()->y() + QFontMetrics(message->font()).lineSpacing(), toast->lowestDetailTop());
  }
  // The message is never read as markup.
  toast->setUpMessage("<b>粗</b>");
  EXPECT_EQ(toast->messageLabel()->textFormat(), Qt::PlainText);
}

TEST_F(LightToastTest, TheMessageIsSmallerOnlyOnThe640By960Screen) {
  // Only the 320×480 point size gets 14; every other size gets 16.
  const QList<std::pair<QSize, int>> cases = {{{320, 480}, 14}, {{320, 568}, 16}, {{375, 667}, 16}, {{414, 736}, 16}};
  for (const auto& [points, size] : cases) EXPECT_EQ(LightToast::messageFontSize(points), size) << points.width();
}

TEST_F(LightToastTest, TheDetailLinkRunsTheBlockOnlyWhenOneIsSet) {
  LightToast* toast = makeToast();
  toast->show();
  toast->setUpMessage("介绍");
  // With no block set, the click neither hides nor removes the panel.
  toast->viewDetail()->click();  // no block: nothing happens
  EXPECT_TRUE(toast->isVisible());
  int runs = 0;
  toast->setViewBlock([&runs] { ++runs; });
  toast->viewDetail()->click();
  EXPECT_EQ(runs, 1);
  EXPECT_TRUE(toast->isVisible());  // the panel stays
}

TEST_F(LightToastTest, TheCloseControlSlidesThePanelOutOfViewAndRemovesIt) {
  // The QPointer turns null once the panel is deleted, which is how removal is detected.
  QPointer<LightToast> toast = makeToast();
  toast->show();
  QLabel* close = toast->dismissImg();
  const QPoint centre = close->rect().center();
  QMouseEvent press(QEvent::MouseButtonPress, centre, close->mapToGlobal(centre), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QMouseEvent release(QEvent::MouseButtonRelease, centre, close->mapToGlobal(centre), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(close, &press);
  QApplication::sendEvent(close, &release);
  // Halfway through the animation the panel lies between its start and the window's bottom edge.
  advance(LightToast::kDismissMs / 2);
  ASSERT_TRUE(toast);
  EXPECT_GT(toast->y(), Window::kHeight - 257);
  EXPECT_LT(toast->y(), Window::kHeight);
  advance(LightToast::kDismissMs / 2 + 20);
  // Deletion is deferred, so pending deferred deletes are flushed before the pointer is checked.
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(toast);
}
