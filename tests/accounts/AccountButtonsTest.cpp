#include "accounts/ForgetPasswordVC.h"
#include "accounts/ResetPasswordVC.h"
#include "accounts/VerifyCodeVC.h"
#include "support/AppTestFixture.h"

#include <QImage>
#include <QPushButton>
#include <QTest>


namespace {
// The middle row of the white title's pixels in the painted button; -1 when none is white.
double titleMiddle(QPushButton* button) {
  const QImage image = button->grab().toImage().convertToFormat(QImage::Format_RGB32);
  int top = -1, bottom = -1;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = image.width() / 4; x < image.width() * 3 / 4; ++x) {  // clear of the rounded ends
      const QColor c = image.pixelColor(x, y);
      if (c.red() > 230 && c.green() > 230 && c.blue() > 230) {
        if (top < 0) top = y;
        bottom = y;
        break;
      }
    }
  }
  return top < 0 ? -1 : (top + bottom) / 2.0;
}
}  // namespace

class AccountButtonsTest : public AppTestFixture {};

// The round buttons' pictures fill the whole button, so their titles sit in its middle.
TEST_F(AccountButtonsTest, RoundButtonTitlesSitInTheMiddleOfTheirButtons) {
  auto check = [](QPushButton* button, const QString& title) {
    SCOPED_TRACE(title.toStdString());
    ASSERT_NE(button, nullptr);
    // Shown, so its style sheet (picture, colours, insets) applies as on the screen.
    button->window()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(button->window()));
    EXPECT_EQ(button->text(), title);
    const double middle = titleMiddle(button);
    ASSERT_GE(middle, 0);
    EXPECT_NEAR(middle, (button->height() - 1) / 2.0, 2.5);
  };
  ForgetPasswordVC forget;
  forget.view();
  check(forget.confirmButton(), "下一步");
  VerifyCodeVC verify;
  verify.view();
  check(verify.confirmBtn(), "确定");
  ResetPasswordVC reset;
  reset.view();
  check(reset.commitButton(), "确认修改");
}
