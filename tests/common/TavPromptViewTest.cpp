/*
 * Checks TavPromptView, a toast that shows an optional picture above a message. The tests cover
 * its padding and centring, the layout with no picture or with the default one, wrapping of long
 * text, the timed fade in and out, replacement by a newer toast, and stacking above later alerts.
 * Before each test the fixture opens a key window, which becomes the toast's parent. Time moves
 * only through advance(), so every alpha and lifetime check reads a simulated clock; the
 * stand-alone test drives platform::Scheduler itself.
 */
#include "common/TavPromptView.h"

#include "platform/ui/AlertController.h"
#include "platform/ui/Image.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "support/AppTestFixture.h"

#include <QLabel>
#include <QPointer>

using platform::Window;

namespace {

class TavPromptViewTest : public AppTestFixture {
protected:
  void SetUp() override {
    window = std::make_unique<Window>();
    window->makeKeyAndVisible();
  }
  std::unique_ptr<Window> window;

  // A solid pixmap gives the picture an exact, known size, so the layout sums can be checked to
  // the pixel.
  static QPixmap picture(int w, int h) {
    QPixmap pm(w, h);
    pm.fill(Qt::yellow);
    return pm;
  }
};

const QString kMessage = QString::fromUtf8("您尚未输入设备名称");

}  // namespace

TEST_F(TavPromptViewTest, PictureAboveMessageCentredOnTheScreen) {
  TavPromptView toast(picture(30, 24), kMessage);
  ASSERT_NE(toast.imageView(), nullptr);
  const QRect msg = toast.messageLabel()->geometry();
  const QRect pic = toast.imageView()->geometry();
  EXPECT_GT(msg.width(), 0);
  EXPECT_EQ(pic.size(), QSize(30, 24));
  // The toast is ten pixels wider on each side than the wider of the picture and the message.
  EXPECT_EQ(toast.width(), qMax(30, msg.width()) + 20);
  // The 40 is 15 above the picture, a 10 gap below it and 15 under the message; for this 24-high
  // picture and a 17-high label that makes 81.
  EXPECT_EQ(toast.height(), msg.height() + 24 + 40);
  EXPECT_EQ(pic.top(), 15);
  // QRect::center() rounds down on even sizes, so half a pixel is added before comparing with the
  // exact middle.
  EXPECT_NEAR(pic.center().x() + 0.5, toast.width() / 2.0, 1.0);
  // QRect::bottom() is the last row inside the rect, so the first row under the picture is
  // bottom() + 1.
  EXPECT_EQ(msg.top(), pic.bottom() + 1 + 10);
  EXPECT_NEAR(msg.center().x() + 0.5, toast.width() / 2.0, 1.0);
  EXPECT_NEAR(toast.geometry().center().x() + 0.5, Window::kWidth / 2.0, 1.0);
  EXPECT_NEAR(toast.geometry().center().y() + 0.5, Window::kHeight / 2.0, 1.0);
  // The whole message fits its label on one line.
  EXPECT_GE(msg.width(), toast.messageLabel()->fontMetrics().horizontalAdvance(kMessage));
  EXPECT_EQ(toast.messageLabel()->font().pixelSize(), 14);
  // Over everything in the window, and visible at once.
  EXPECT_EQ(toast.parentWidget(), window.get());
  EXPECT_TRUE(toast.isVisible());
  EXPECT_EQ(toast.alpha(), 1.0);
}

TEST_F(TavPromptViewTest, AMissingPictureLaysOutAsNoPicture) {
  // A name that loads nothing gives no image view and the text-only layout, with 10 pixels on
  // every side.
  TavPromptView toast(QString("no_such_picture_anywhere"), kMessage);
  EXPECT_EQ(toast.imageView(), nullptr);
  const QRect msg = toast.messageLabel()->geometry();
  EXPECT_EQ(toast.height(), msg.height() + 20);
  EXPECT_EQ(toast.width(), msg.width() + 20);
  EXPECT_EQ(msg.top(), 10);
}

TEST_F(TavPromptViewTest, NoPictureNameMeansTheDefaultPicture) {
  const QPixmap def = platform::Image::named(TavPromptView::kDefaultImageName);
  // A null string and an empty string both count as no name.
  for (const QString& name : {QString(), QString("")}) {
    TavPromptView toast(name, kMessage);
    TavPromptView explicitDefault(QString(TavPromptView::kDefaultImageName), kMessage);
    EXPECT_EQ(toast.size(), explicitDefault.size());
    // The default picture may be absent from the test resources, so only the expectation that
    // matches its presence is checked.
    EXPECT_EQ(toast.imageView() != nullptr, !def.isNull());
    if (!def.isNull()) EXPECT_EQ(toast.height(), toast.messageLabel()->height() + def.height() + 40);
  }
}

TEST_F(TavPromptViewTest, ALongMessageWrapsInsteadOfLeavingTheScreen) {
  const QString shortText = "x";
  // 21 characters repeated 12 times, far wider than the width cap.
  const QString longText = QString("device name too long ").repeated(12);
  TavPromptView small(QPixmap(), shortText);
  TavPromptView big(QPixmap(), longText);
  EXPECT_LE(big.width(), TavPromptView::kMaxMessageWidth + 20);
  EXPECT_LE(big.width(), Window::kWidth);
  // More than twice the one-line height shows the text wrapped onto at least three lines.
  EXPECT_GT(big.messageLabel()->height(), 2 * small.messageLabel()->height());
  EXPECT_GE(big.x(), 0);
  EXPECT_GE(big.y(), 0);
}

TEST_F(TavPromptViewTest, FadesInStaysTwoSecondsFadesOutAndGoes) {
  QPointer<TavPromptView> toast = TavPromptView::showWithImageName(QString(), kMessage);
  ASSERT_TRUE(toast);
  EXPECT_EQ(TavPromptView::current(), toast.data());
  EXPECT_EQ(toast->alpha(), 0.0);
  // The fade in lasts 300 ms and is close to linear, so at 150 ms alpha is about 0.5.
  advance(150);
  EXPECT_NEAR(toast->alpha(), 0.5, 0.06);
  advance(150);
  EXPECT_EQ(toast->alpha(), 1.0);
  advance(1699);  // 1999 ms after the show
  ASSERT_TRUE(toast);
  EXPECT_EQ(toast->alpha(), 1.0);
  // At 2150 ms the toast is halfway through its 300 ms fade out.
  advance(151);
  EXPECT_NEAR(toast->alpha(), 0.5, 0.06);
  advance(149);  // 2299
  ASSERT_TRUE(toast);
  EXPECT_GT(toast->alpha(), 0.0);
  EXPECT_EQ(TavPromptView::current(), toast.data());
  // The toast is deleted and current() cleared exactly at 2300 ms, not a tick earlier.
  advance(1);  // 2300: faded out and gone
  EXPECT_FALSE(toast);
  EXPECT_EQ(TavPromptView::current(), nullptr);
}

TEST_F(TavPromptViewTest, ANewToastReplacesTheOneUpAndGetsItsWholeTime) {
  QPointer<TavPromptView> first = TavPromptView::showWithImageName(QString(), "first");
  advance(1000);
  QPointer<TavPromptView> second = TavPromptView::showWithImageName(QString(), "second");
  settle();
  EXPECT_FALSE(first);  // gone at once
  EXPECT_EQ(TavPromptView::current(), second.data());
  // The second toast's clock started at 1000 ms, so at 2300 ms it is still fully opaque; it ends
  // at 3300 ms.
  advance(1300);  // past the first one's own hide time
  ASSERT_TRUE(second);
  EXPECT_EQ(second->alpha(), 1.0);
  advance(1000);  // 2.0 s + 0.3 s after the second show
  EXPECT_FALSE(second);
  EXPECT_EQ(TavPromptView::current(), nullptr);
}

TEST(TavPromptViewAlone, WorksWithoutAnAppWindow) {
  ASSERT_EQ(Window::keyWindow(), nullptr);
  // With no key window, the toast has to become a top-level window of its own.
  QPointer<TavPromptView> toast = TavPromptView::showWithImageName(QString(), kMessage);
  ASSERT_TRUE(toast);
  EXPECT_TRUE(toast->isWindow());
  platform::Scheduler::instance().advance(2300);
  EXPECT_FALSE(toast);
}

TEST_F(TavPromptViewTest, StaysAboveAlertsThatComeUpAfterIt) {
  window->setRootViewController(new platform::ViewController);
  QPointer<TavPromptView> toast = TavPromptView::showWithImageName(QString(), kMessage);
  // The alert comes up after the toast, yet the toast must still be the last visible child of the
  // window.
  platform::AlertController::show(QString::fromUtf8("提示"), "later", {"OK"}, nullptr);
  settle();
  ASSERT_NE(alert(), nullptr);
  ASSERT_TRUE(toast);
  QWidget* topmost = nullptr;  // children are kept in stacking order, the last on top
  for (QObject* o : window->children())
    if (auto* w = qobject_cast<QWidget*>(o); w && w->isVisible()) topmost = w;
  EXPECT_EQ(topmost, toast.data());
}
